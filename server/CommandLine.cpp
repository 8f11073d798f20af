// The server's command line. For now arguments are not turned into notices.
#include "InfoApp.h"

void InfoApp::ArgvReceived(int32 /*argc*/, char** /*argv*/)
{
}

void InfoApp::Usage()
{
}

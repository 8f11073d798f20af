// rmattr: removes an attribute from files.
//   rmattr NAME FILE...
// Exit status 0 when every file had the attribute and lost it, 1
// otherwise, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "Node.h"
#include "ToolCommon.h"

using namespace kit::tools;

namespace {

const char* kTool = "rmattr";

void Usage(FILE* out)
{
	fprintf(out, "usage: rmattr NAME FILE...\n"
	             "Removes the attribute NAME from each FILE.\n");
}

} // namespace

int main(int argc, char** argv)
{
	int status = 0;
	int index = FirstOperand(argc, argv, 2, Usage, &status);
	if (index < 0)
		return status;
	const char* name = argv[index];

	for (int i = index + 1; i < argc; i++) {
		BNode node(argv[i]);
		status_t result = node.InitCheck();
		if (result == B_OK)
			result = node.RemoveAttr(name);
		if (result == B_ENTRY_NOT_FOUND && node.InitCheck() == B_OK)
			Complain(kTool, argv[i], std::string("no attribute \"") + name + "\"");
		else if (result != B_OK)
			Complain(kTool, argv[i], StatusText(result));
		if (result != B_OK)
			status = 1;
	}
	return status;
}

// A program outside this tree, built by the install test against the
// installed kit (headers from include/kit, libraries through pkg-config).
// It uses one thing of each of the layers it links, and a looper, so that
// the kit's threads and its shared state work from the installed libraries.
#include <Looper.h>
#include <Message.h>
#include <Path.h>
#include <Rect.h>
#include <String.h>

#include <cstdio>
#include <string>

int main()
{
	BMessage message('test');
	message.AddRect("frame", BRect(1, 2, 30, 40));
	message.AddString("leaf", BPath("/tmp/installed/kit.txt").Leaf());

	std::string flat;
	BMessage copy;
	if (message.Flatten(&flat) != B_OK || copy.Unflatten(flat.data(), flat.size()) != B_OK)
		return 1;

	BLooper* looper = new BLooper("installed");
	looper->Run();
	looper->Lock();
	looper->Quit();

	BRect frame;
	const char* leaf = nullptr;
	if (copy.FindRect("frame", &frame) != B_OK || copy.FindString("leaf", &leaf) != B_OK)
		return 1;
	printf("%s %g\n", leaf, frame.Width());
	return 0;
}

// listattr: lists the attributes of files with their type and size.
//   listattr FILE...
// One line per attribute: type, size in bytes, name. With several files
// each list follows a line "FILE:". Exit status 0 when every file could be
// listed, 1 otherwise, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "AttrValue.h"
#include "Node.h"
#include "ToolCommon.h"

using namespace kit::tools;

namespace {

const char* kTool = "listattr";

void Usage(FILE* out)
{
	fprintf(out, "usage: listattr FILE...\n"
	             "Lists the attributes of each FILE: type, size in bytes and name.\n");
}

} // namespace

int main(int argc, char** argv)
{
	int status = 0;
	int index = FirstOperand(argc, argv, 1, Usage, &status);
	if (index < 0)
		return status;

	bool several = argc - index > 1;
	for (int i = index; i < argc; i++) {
		BNode node(argv[i]);
		if (node.InitCheck() != B_OK) {
			Complain(kTool, argv[i], StatusText(node.InitCheck()));
			status = 1;
			continue;
		}
		if (several)
			printf("%s%s:\n", i > index ? "\n" : "", argv[i]);
		char name[B_ATTR_NAME_LENGTH];
		status_t result;
		while ((result = node.GetNextAttrName(name)) == B_OK) {
			attr_info info;
			if (node.GetAttrInfo(name, &info) != B_OK)
				continue; // removed meanwhile
			printf("%-8s %6lld  %s\n", TypeLabel(info.type).c_str(),
			       static_cast<long long>(info.size), name);
		}
		if (result != B_ENTRY_NOT_FOUND) {
			Complain(kTool, argv[i], StatusText(result));
			status = 1;
		}
	}
	return status;
}

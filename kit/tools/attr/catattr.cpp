// catattr: shows an attribute of files in its type.
//   catattr [-r] NAME FILE...
// Prints "FILE : TYPE : VALUE" for each file; with -r only the value's
// bytes, as they are. Exit status 0 when every file had the attribute, 1
// otherwise, 2 for a wrong command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AttrValue.h"
#include "Node.h"
#include "ToolCommon.h"

using namespace kit::tools;

namespace {

const char* kTool = "catattr";

void Usage(FILE* out)
{
	fprintf(out, "usage: catattr [-r] NAME FILE...\n"
	             "Shows the attribute NAME of each FILE as \"FILE : TYPE : VALUE\".\n"
	             "  -r  write only the value's bytes, unchanged\n");
}

} // namespace

int main(int argc, char** argv)
{
	bool raw = false;
	int index = 1;
	while (index < argc && argv[index][0] == '-' && argv[index][1] != '\0') {
		if (strcmp(argv[index], "-h") == 0 || strcmp(argv[index], "--help") == 0) {
			Usage(stdout);
			return 0;
		}
		if (strcmp(argv[index], "--") == 0) {
			index++;
			break;
		}
		if (strcmp(argv[index], "-r") != 0) {
			Usage(stderr);
			return 2;
		}
		raw = true;
		index++;
	}
	if (argc - index < 2) {
		Usage(stderr);
		return 2;
	}
	const char* name = argv[index];

	int status = 0;
	for (int i = index + 1; i < argc; i++) {
		BNode node(argv[i]);
		attr_info info;
		status_t result = node.InitCheck();
		if (result == B_OK)
			result = node.GetAttrInfo(name, &info);
		std::vector<uint8> value;
		if (result == B_OK) {
			value.resize(static_cast<size_t>(info.size));
			ssize_t read = node.ReadAttr(name, info.type, 0, value.data(), value.size());
			if (read < 0)
				result = static_cast<status_t>(read);
			else
				value.resize(static_cast<size_t>(read));
		}
		if (result == B_ENTRY_NOT_FOUND && node.InitCheck() == B_OK) {
			Complain(kTool, argv[i], std::string("no attribute \"") + name + "\"");
			status = 1;
			continue;
		}
		if (result != B_OK) {
			Complain(kTool, argv[i], StatusText(result));
			status = 1;
			continue;
		}
		if (raw) {
			fwrite(value.data(), 1, value.size(), stdout);
		} else {
			printf("%s : %s : %s\n", argv[i], TypeLabel(info.type).c_str(),
			       FormatValue(info.type, value).c_str());
		}
	}
	return status;
}

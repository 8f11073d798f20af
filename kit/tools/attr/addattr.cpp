// addattr: writes a typed attribute onto files.
//   addattr [-t TYPE] NAME VALUE FILE...
// The value is given as text in the type (string when no -t is given; raw
// data in hex digits). Exit status 0 when every file took the attribute, 1
// when the value does not parse or a file failed, 2 for a wrong command
// line.
#include <cstdio>
#include <cstring>
#include <string>

#include "AttrValue.h"
#include "Node.h"
#include "ToolCommon.h"

using namespace kit::tools;

namespace {

const char* kTool = "addattr";

void Usage(FILE* out)
{
	fprintf(out,
	        "usage: addattr [-t TYPE] NAME VALUE FILE...\n"
	        "Writes the attribute NAME with VALUE onto each FILE.\n"
	        "TYPE is one of: %s (default: string).\n"
	        "A raw VALUE is hex digits, e.g. 00ff10; an empty one makes a zero-length attribute.\n",
	        TypeList().c_str());
}

} // namespace

int main(int argc, char** argv)
{
	const AttrType* type = TypeByName("string");
	int index = 1;
	while (index < argc && argv[index][0] == '-' && argv[index][1] != '\0') {
		const char* option = argv[index];
		if (strcmp(option, "-h") == 0 || strcmp(option, "--help") == 0) {
			Usage(stdout);
			return 0;
		}
		if (strcmp(option, "--") == 0) {
			index++;
			break;
		}
		if (strcmp(option, "-t") == 0 && index + 1 < argc) {
			type = TypeByName(argv[index + 1]);
			if (!type) {
				Complain(kTool, nullptr,
				         std::string("unknown type \"") + argv[index + 1] +
				                 "\" (types: " + TypeList() + ")");
				return 2;
			}
			index += 2;
			continue;
		}
		Usage(stderr);
		return 2;
	}
	if (argc - index < 3) {
		Usage(stderr);
		return 2;
	}
	const char* name = argv[index];
	std::string error;
	auto value = ParseValue(*type, argv[index + 1], &error);
	if (!value) {
		Complain(kTool, nullptr, error);
		return 1;
	}

	int status = 0;
	for (int i = index + 2; i < argc; i++) {
		BNode node(argv[i]);
		if (node.InitCheck() != B_OK) {
			Complain(kTool, argv[i], StatusText(node.InitCheck()));
			status = 1;
			continue;
		}
		ssize_t written = node.WriteAttr(name, type->code, 0, value->data(), value->size());
		if (written < 0) {
			Complain(kTool, argv[i], StatusText(static_cast<status_t>(written)));
			status = 1;
		}
	}
	return status;
}

/*
 * Prints errors and type lists for the attribute tools and finds where their operands begin.
 * FirstOperand examines only the first argument for options, so later words that start with '-'
 * count as operands.
 */
#include "ToolCommon.h"

#include <cstdio>
#include <cstring>

#include "AttrValue.h"

namespace kit::tools {

void Complain(const char* tool, const char* subject, const std::string& text)
{
	if (subject)
		fprintf(stderr, "%s: %s: %s\n", tool, subject, text.c_str());
	else
		fprintf(stderr, "%s: %s\n", tool, text.c_str());
}

std::string StatusText(status_t status)
{
	return status_text(status);
}

int FirstOperand(int argc, char** argv, int operands, void (*usage)(FILE*), int* exitStatus)
{
	int index = 1;
	if (index < argc && (strcmp(argv[index], "-h") == 0 || strcmp(argv[index], "--help") == 0)) {
		usage(stdout);
		*exitStatus = 0;
		return -1;
	}
	// A lone "-" is an operand, not an option.
	if (index < argc && strcmp(argv[index], "--") == 0)
		index++;
	else if (index < argc && argv[index][0] == '-' && argv[index][1] != '\0')
		index = argc + 1; // an option these tools do not have
	// An unknown option has set index to argc + 1, which makes this difference -1 and so leads to
	// the usage text as well.
	if (argc - index < operands) {
		usage(stderr);
		*exitStatus = 2;
		return -1;
	}
	// *exitStatus is left untouched here, so the caller sets its own starting value.
	return index;
}

std::string TypeList()
{
	std::string list;
	for (const AttrType& type : AttrTypes()) {
		if (!list.empty())
			list += ", ";
		list += type.name;
	}
	return list;
}

} // namespace kit::tools

#include "ToolCommon.h"

#include <cstdio>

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

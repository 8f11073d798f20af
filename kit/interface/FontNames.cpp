#include "FontNames.h"

#include <cstring>
#include <forward_list>
#include <mutex>

namespace kit {

namespace {

// A program uses a handful of pairs: a list searched from its start is
// enough. Made once and never destroyed, so that a font used while the
// process ends still finds its names.
struct Table {
	std::mutex lock;
	std::forward_list<FontNames> records; // guarded by lock; nodes never move
};

Table& TheTable()
{
	static Table* const table = new Table;
	return *table;
}

} // namespace

const FontNames* FontNames::Of(const char* family, const char* style)
{
	FontNames names{};
	if (family)
		strncpy(names.family, family, B_FONT_FAMILY_LENGTH);
	if (style)
		strncpy(names.style, style, B_FONT_STYLE_LENGTH);
	Table& table = TheTable();
	std::lock_guard<std::mutex> hold(table.lock);
	for (const FontNames& record : table.records) {
		if (strcmp(record.family, names.family) == 0 && strcmp(record.style, names.style) == 0)
			return &record;
	}
	table.records.push_front(names);
	return &table.records.front();
}

} // namespace kit

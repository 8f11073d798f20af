// index.theme parsing. The file is a desktop-entry style key file:
//   [Icon Theme]            the theme's own group
//   Inherits=a,b            parent themes, searched in this order
//   Directories=d1,d2       icon directories (ScaledDirectories adds more)
//   [d1]                    one group per directory:
//   Size=48  Scale=1  Type=Fixed|Scalable|Threshold  MinSize= MaxSize=  Threshold=
// GLib's GKeyFile reads the text, as GTK does; unknown keys are ignored.
#include "IconThemeIndex.h"

#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <set>

#include "Trim.h"

namespace kit {

namespace {

std::vector<std::string> SplitList(std::string_view text, size_t limit)
{
	std::vector<std::string> items;
	while (!text.empty() && items.size() < limit) {
		size_t comma = text.find(',');
		std::string_view item = Trim(text.substr(0, comma));
		if (!item.empty())
			items.emplace_back(item);
		if (comma == std::string_view::npos)
			break;
		text.remove_prefix(comma + 1);
	}
	return items;
}

// A whole number from 1 to kMaxThemeIconSize, or 0.
int32 ParseSize(std::string_view text)
{
	int32 value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || value <= 0 ||
	    value > kMaxThemeIconSize)
		return 0;
	return value;
}

struct KeyFileFree {
	void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// The raw value of `key` in `group` (no list or escape processing), or "".
std::string Value(GKeyFile* file, const std::string& group, const char* key)
{
	gchar* value = g_key_file_get_value(file, group.c_str(), key, nullptr);
	std::string result = value ? value : "";
	g_free(value);
	return result;
}

} // namespace

bool IconThemeDirectory::MatchesSize(int32 wanted) const
{
	switch (type) {
		case Type::Fixed:
			return size == wanted;
		case Type::Scalable:
			return minSize <= wanted && wanted <= maxSize;
		case Type::Threshold:
			return size - threshold <= wanted && wanted <= size + threshold;
	}
	return false;
}

int32 IconThemeDirectory::SizeDistance(int32 wanted) const
{
	int32 low = size, high = size;
	if (type == Type::Scalable) {
		low = minSize;
		high = maxSize;
	} else if (type == Type::Threshold) {
		low = size - threshold;
		high = size + threshold;
	}
	if (wanted < low)
		return low - wanted;
	if (wanted > high)
		return wanted - high;
	return 0;
}

bool ParseIconThemeIndex(std::string_view text, IconThemeIndex* index)
{
	*index = IconThemeIndex();
	if (text.size() > kMaxThemeIndexBytes)
		return false;

	std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
	if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
	                               nullptr) ||
	    !g_key_file_has_group(file.get(), "Icon Theme"))
		return false;
	const std::string header = "Icon Theme";
	index->name = Value(file.get(), header, "Name");
	index->inherits = SplitList(Value(file.get(), header, "Inherits"), kMaxThemeParents);

	std::vector<std::string> names =
	        SplitList(Value(file.get(), header, "Directories"), kMaxThemeDirectories);
	for (std::string& extra :
	     SplitList(Value(file.get(), header, "ScaledDirectories"), kMaxThemeDirectories))
		names.push_back(std::move(extra));
	std::set<std::string_view> seen;
	for (const std::string& name : names) {
		if (index->directories.size() >= kMaxThemeDirectories)
			break;
		// A directory name leads below the theme's folder, never out of it.
		if (name.front() == '/' || name.find("..") != std::string::npos ||
		    !seen.insert(name).second)
			continue;
		if (!g_key_file_has_group(file.get(), name.c_str()))
			continue;
		auto value = [&](const char* key) { return Value(file.get(), name, key); };
		IconThemeDirectory directory;
		directory.path = name;
		directory.size = ParseSize(value("Size"));
		if (directory.size == 0)
			continue;
		std::string scale = value("Scale");
		if (!scale.empty()) {
			directory.scale = ParseSize(scale);
			if (directory.scale == 0)
				continue;
		}
		std::string type = value("Type");
		if (type == "Fixed")
			directory.type = IconThemeDirectory::Type::Fixed;
		else if (type == "Scalable")
			directory.type = IconThemeDirectory::Type::Scalable;
		else
			directory.type = IconThemeDirectory::Type::Threshold;
		int32 minSize = ParseSize(value("MinSize"));
		int32 maxSize = ParseSize(value("MaxSize"));
		directory.minSize = minSize ? minSize : directory.size;
		directory.maxSize = maxSize ? maxSize : directory.size;
		if (directory.minSize > directory.maxSize)
			std::swap(directory.minSize, directory.maxSize);
		std::string threshold = value("Threshold");
		if (!threshold.empty())
			directory.threshold = ParseSize(threshold);
		index->directories.push_back(std::move(directory));
	}
	return true;
}

} // namespace kit

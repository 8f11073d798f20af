/*
 * Turns key file text into a map of groups in one pass over its lines, which the lookup methods
 * then read. Load and Parse both start by emptying the map, so a pointer from FindGroup must not
 * be used after either runs again.
 */
#include "KeyFile.h"

#include <vector>

#include "RegularFile.h"

namespace kit {

namespace {

std::string_view Trim(std::string_view text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string_view::npos)
		return {};
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(start, end - start + 1);
}

} // namespace

bool KeyFile::Load(const std::string& path)
{
	fGroups.clear();
	std::vector<uint8> bytes;
	if (!ReadRegularFile(path.c_str(), kMaxKeyFileBytes, &bytes))
		return false;
	Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
	return true;
}

void KeyFile::Parse(std::string_view text)
{
	fGroups.clear();
	if (text.size() > kMaxKeyFileBytes)
		text = text.substr(0, kMaxKeyFileBytes);
	Group* current = nullptr;
	while (!text.empty()) {
		size_t newline = text.find('\n');
		std::string_view line = Trim(text.substr(0, newline));
		text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
		if (line.empty() || line[0] == '#')
			continue;
		if (line.front() == '[') {
			// Cleared before the header is checked, so that keys below a malformed header, or
			// below a new group past the limit, are dropped instead of landing in the group
			// before.
			current = nullptr;
			if (line.size() < 3 || line.back() != ']')
				continue;
			std::string_view name = line.substr(1, line.size() - 2);
			// A repeated header continues its existing group, even when the limit is reached.
			auto found = fGroups.find(name);
			if (found != fGroups.end())
				current = &found->second;
			else if (fGroups.size() < kMaxKeyFileGroups)
				current = &fGroups[std::string(name)];
			continue;
		}
		size_t equals = line.find('=');
		if (!current || equals == std::string_view::npos)
			continue;
		std::string_view key = Trim(line.substr(0, equals));
		if (key.empty() || key.find('[') != std::string_view::npos)
			continue;
		// The split is at the first '=', so "Exec=a=b" stores "a=b" under "Exec"; emplace leaves
		// an earlier value alone.
		current->emplace(std::string(key), std::string(Trim(line.substr(equals + 1))));
	}
}

bool KeyFile::HasGroup(std::string_view group) const
{
	return fGroups.find(group) != fGroups.end();
}

const KeyFile::Group* KeyFile::FindGroup(std::string_view group) const
{
	auto found = fGroups.find(group);
	return found == fGroups.end() ? nullptr : &found->second;
}

std::string KeyFile::Value(std::string_view group, std::string_view key) const
{
	const Group* values = FindGroup(group);
	if (!values)
		return {};
	auto found = values->find(key);
	return found == values->end() ? std::string() : found->second;
}

} // namespace kit

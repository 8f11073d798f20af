// KeyFile reads the "key file" text format of freedesktop files (desktop
// entries, index.theme, GTK's settings.ini): "[Group]" lines, "Key=Value"
// lines, '#' comments. Localised keys ("Name[de]") are skipped, and the
// first value of a repeated key counts. The text is untrusted: at most
// kMaxKeyFileBytes are read and at most kMaxKeyFileGroups groups kept.
//
// Threads: a plain value.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kit {

constexpr size_t kMaxKeyFileBytes = 1024 * 1024;
constexpr size_t kMaxKeyFileGroups = 8192;

class KeyFile {
public:
	using Group = std::map<std::string, std::string, std::less<>>;

	// False when the file cannot be read (or is too large).
	bool Load(const std::string& path);
	void Parse(std::string_view text);

	bool HasGroup(std::string_view group) const;
	const Group* FindGroup(std::string_view group) const;
	// The value, or the empty string.
	std::string Value(std::string_view group, std::string_view key) const;

private:
	std::map<std::string, Group, std::less<>> fGroups;
};

} // namespace kit

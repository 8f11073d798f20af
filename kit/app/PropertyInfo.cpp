// BPropertyInfo and its flattened form, which travels in the "messages"
// field of a B_GET_SUPPORTED_SUITES reply. The format is ours; every
// integer is little-endian, a string is a 4-byte length and its bytes (the
// length 0xffffffff stands for a NULL string):
//
//   4 bytes   magic 'K' 'P' 'R' 'P'
//   4 bytes   number of properties, then per property:
//               string  name
//               4 bytes number of commands (0..10), then each command (4 bytes)
//               4 bytes number of specifier forms (0..10), then each (4 bytes)
//               string  usage
//               4 bytes extra data
//               4 bytes number of value types (0..10), then each (4 bytes)
//               4 bytes number of compound types (0..3), then per compound
//                       type: 4 bytes number of pairs (0..5), then per pair
//                       a string (name) and 4 bytes (type)
//   4 bytes   number of values, then per value:
//               string name, 4 bytes value, 4 bytes kind, string usage,
//               4 bytes extra data
//
// Unflatten reads outside bytes: every count and length is checked against
// the bytes that remain before it is used.
#include "PropertyInfo.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

namespace {

constexpr char kMagic[4] = {'K', 'P', 'R', 'P'};
constexpr uint32 kNullString = 0xffffffff;

template <size_t N> int32 CountCodes(const uint32 (&codes)[N])
{
	int32 count = 0;
	while (count < int32(N) && codes[count] != 0)
		count++;
	return count;
}

template <size_t N> int32 CountPairs(const compound_type::field_pair (&pairs)[N])
{
	int32 count = 0;
	while (count < int32(N) && pairs[count].name != nullptr)
		count++;
	return count;
}

int32 CountCompounds(const compound_type (&ctypes)[3])
{
	int32 count = 0;
	while (count < 3 && CountPairs(ctypes[count].pairs) > 0)
		count++;
	return count;
}

class Writer {
public:
	void U32(uint32 value) { fOut.append(reinterpret_cast<const char*>(&value), 4); }
	void String(const char* text)
	{
		if (!text) {
			U32(kNullString);
			return;
		}
		uint32 length = uint32(strlen(text));
		U32(length);
		fOut.append(text, length);
	}
	template <size_t N> void Codes(const uint32 (&codes)[N])
	{
		int32 count = CountCodes(codes);
		U32(uint32(count));
		for (int32 i = 0; i < count; i++)
			U32(codes[i]);
	}
	std::string& Out() { return fOut; }

private:
	std::string fOut;
};

class Reader {
public:
	Reader(const char* data, size_t size) : fData(data), fSize(size) {}
	bool U32(uint32* value)
	{
		if (fSize - fOffset < 4)
			return false;
		memcpy(value, fData + fOffset, 4);
		fOffset += 4;
		return true;
	}
	// `out` is null for a NULL string.
	bool String(std::deque<std::string>& strings, const char** out)
	{
		uint32 length;
		if (!U32(&length))
			return false;
		if (length == kNullString) {
			*out = nullptr;
			return true;
		}
		if (length > fSize - fOffset)
			return false;
		strings.emplace_back(fData + fOffset, length);
		fOffset += length;
		*out = strings.back().c_str();
		return true;
	}
	template <size_t N> bool Codes(uint32 (&codes)[N])
	{
		uint32 count;
		if (!U32(&count) || count > N)
			return false;
		for (uint32 i = 0; i < count; i++) {
			if (!U32(&codes[i]) || codes[i] == 0)
				return false;
		}
		return true;
	}
	size_t Remaining() const { return fSize - fOffset; }

private:
	const char* fData;
	size_t fSize;
	size_t fOffset = 0;
};

} // namespace

struct BPropertyInfo::Owned {
	std::deque<std::string> strings; // stable addresses for the tables' texts
	std::vector<property_info> properties;
	std::vector<value_info> values;
};

BPropertyInfo::BPropertyInfo(const property_info* properties, const value_info* values,
                             bool freeOnDelete)
    : fProperties(properties), fValues(values)
{
	// The tables passed in are the caller's; freeOnDelete asks us to free
	// memory we did not allocate, which the kit does not do.
	(void)freeOnDelete;
}

BPropertyInfo::~BPropertyInfo()
{
	delete fOwned;
}

int32 BPropertyInfo::CountProperties() const
{
	int32 count = 0;
	while (fProperties && fProperties[count].name)
		count++;
	return count;
}

int32 BPropertyInfo::CountValues() const
{
	int32 count = 0;
	while (fValues && fValues[count].name)
		count++;
	return count;
}

int32 BPropertyInfo::FindMatch(BMessage* message, int32 index, BMessage* /*specifier*/, int32 form,
                               const char* property, void* data) const
{
	if (!property)
		return -1;
	for (int32 i = 0; fProperties && fProperties[i].name; i++) {
		const property_info& entry = fProperties[i];
		if (strcmp(entry.name, property) != 0)
			continue;
		// The command applies to the innermost specifier only; outer ones
		// just lead the way to it.
		int32 commands = CountCodes(entry.commands);
		if (index == 0 && commands > 0 && message) {
			bool found = false;
			for (int32 c = 0; c < commands; c++)
				found = found || entry.commands[c] == message->what;
			if (!found)
				continue;
		}
		int32 forms = CountCodes(entry.specifiers);
		if (forms > 0) {
			bool found = false;
			for (int32 f = 0; f < forms; f++)
				found = found || entry.specifiers[f] == uint32(form);
			if (!found)
				continue;
		}
		if (data)
			*static_cast<uint32*>(data) = entry.extra_data;
		return i;
	}
	return -1;
}

void BPropertyInfo::PrintToStream() const
{
	printf("property   commands                       specifiers     usage\n");
	for (int32 i = 0; fProperties && fProperties[i].name; i++) {
		const property_info& entry = fProperties[i];
		std::string commands;
		for (int32 c = 0; c < CountCodes(entry.commands); c++) {
			uint32 code = entry.commands[c];
			char text[8] = {
			        char(code >> 24), char(code >> 16), char(code >> 8), char(code), ' ', 0};
			commands += text;
		}
		std::string forms;
		for (int32 f = 0; f < CountCodes(entry.specifiers); f++)
			forms += std::to_string(entry.specifiers[f]) + " ";
		printf("%-10s %-30s %-14s %s\n", entry.name, commands.c_str(), forms.c_str(),
		       entry.usage ? entry.usage : "");
	}
	fflush(stdout);
}

ssize_t BPropertyInfo::FlattenedSize() const
{
	Writer writer;
	FlattenInto(&writer);
	return ssize_t(writer.Out().size());
}

status_t BPropertyInfo::Flatten(void* buffer, ssize_t size) const
{
	if (!buffer)
		return B_BAD_VALUE;
	Writer writer;
	FlattenInto(&writer);
	if (size < ssize_t(writer.Out().size()))
		return B_BUFFER_OVERFLOW;
	memcpy(buffer, writer.Out().data(), writer.Out().size());
	return B_OK;
}

void BPropertyInfo::FlattenInto(void* writerPointer) const
{
	Writer& writer = *static_cast<Writer*>(writerPointer);
	writer.Out().append(kMagic, 4);
	writer.U32(uint32(CountProperties()));
	for (int32 i = 0; i < CountProperties(); i++) {
		const property_info& entry = fProperties[i];
		writer.String(entry.name);
		writer.Codes(entry.commands);
		writer.Codes(entry.specifiers);
		writer.String(entry.usage);
		writer.U32(entry.extra_data);
		writer.Codes(entry.types);
		int32 compounds = CountCompounds(entry.ctypes);
		writer.U32(uint32(compounds));
		for (int32 c = 0; c < compounds; c++) {
			int32 pairs = CountPairs(entry.ctypes[c].pairs);
			writer.U32(uint32(pairs));
			for (int32 p = 0; p < pairs; p++) {
				writer.String(entry.ctypes[c].pairs[p].name);
				writer.U32(entry.ctypes[c].pairs[p].type);
			}
		}
	}
	writer.U32(uint32(CountValues()));
	for (int32 i = 0; i < CountValues(); i++) {
		const value_info& entry = fValues[i];
		writer.String(entry.name);
		writer.U32(entry.value);
		writer.U32(entry.kind);
		writer.String(entry.usage);
		writer.U32(entry.extra_data);
	}
}

status_t BPropertyInfo::Unflatten(type_code code, const void* buffer, ssize_t size)
{
	if (!AllowsTypeCode(code))
		return B_BAD_TYPE;
	if (!buffer || size < 8 || memcmp(buffer, kMagic, 4) != 0)
		return B_BAD_DATA;
	auto owned = std::make_unique<Owned>();
	Reader reader(static_cast<const char*>(buffer) + 4, size_t(size) - 4);
	uint32 count;
	// Each property takes at least 28 bytes, each value 20.
	if (!reader.U32(&count) || count > reader.Remaining() / 28)
		return B_BAD_DATA;
	for (uint32 i = 0; i < count; i++) {
		property_info entry = {};
		if (!reader.String(owned->strings, &entry.name) || !entry.name ||
		    !reader.Codes(entry.commands) || !reader.Codes(entry.specifiers) ||
		    !reader.String(owned->strings, &entry.usage) || !reader.U32(&entry.extra_data) ||
		    !reader.Codes(entry.types))
			return B_BAD_DATA;
		uint32 compounds;
		if (!reader.U32(&compounds) || compounds > 3)
			return B_BAD_DATA;
		for (uint32 c = 0; c < compounds; c++) {
			uint32 pairs;
			if (!reader.U32(&pairs) || pairs > 5)
				return B_BAD_DATA;
			for (uint32 p = 0; p < pairs; p++) {
				compound_type::field_pair& pair = entry.ctypes[c].pairs[p];
				if (!reader.String(owned->strings, &pair.name) || !pair.name ||
				    !reader.U32(&pair.type))
					return B_BAD_DATA;
			}
		}
		owned->properties.push_back(entry);
	}
	if (!reader.U32(&count) || count > reader.Remaining() / 20)
		return B_BAD_DATA;
	for (uint32 i = 0; i < count; i++) {
		value_info entry = {};
		if (!reader.String(owned->strings, &entry.name) || !entry.name ||
		    !reader.U32(&entry.value) || !reader.U32(&entry.kind) ||
		    !reader.String(owned->strings, &entry.usage) || !reader.U32(&entry.extra_data))
			return B_BAD_DATA;
		owned->values.push_back(entry);
	}
	owned->properties.push_back(property_info{});
	owned->values.push_back(value_info{});
	delete fOwned;
	fOwned = owned.release();
	fProperties = fOwned->properties.data();
	fValues = fOwned->values.data();
	return B_OK;
}

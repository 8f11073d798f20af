// The _XSETTINGS_SETTINGS property, in the byte order its first byte names
// (0 least significant first, 1 most significant first):
//   CARD8 byte order, 3 unused, CARD32 serial, CARD32 number of settings,
//   then each setting:
//     CARD8 type (0 integer, 1 string, 2 colour), 1 unused,
//     CARD16 name length, the name padded to 4 bytes, CARD32 last change,
//     integer: INT32 value;  string: CARD32 length, bytes padded to 4;
//     colour: 4 × CARD16 (red, green, blue, alpha).
#include "XSettings.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace kit {

namespace {

constexpr size_t kMaxPropertyBytes = 1024 * 1024;

// A cursor over the property's bytes. Each read checks what is left before it moves, so fOffset
// never passes the end and the subtraction in those checks cannot wrap. A failed read changes
// neither the offset nor the output.
class Reader {
public:
	Reader(std::span<const uint8_t> bytes, bool bigEndian) : fBytes(bytes), fBig(bigEndian) {}

	bool Skip(size_t count)
	{
		if (fBytes.size() - fOffset < count)
			return false;
		fOffset += count;
		return true;
	}
	bool Byte(uint32_t* value)
	{
		if (fBytes.size() - fOffset < 1)
			return false;
		*value = fBytes[fOffset++];
		return true;
	}
	bool Card16(uint32_t* value)
	{
		if (fBytes.size() - fOffset < 2)
			return false;
		// The bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
		const uint8_t* p = fBytes.data() + fOffset;
		*value = fBig ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
		fOffset += 2;
		return true;
	}
	bool Card32(uint32_t* value)
	{
		if (fBytes.size() - fOffset < 4)
			return false;
		const uint8_t* p = fBytes.data() + fOffset;
		*value = fBig ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
		              : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
		fOffset += 4;
		return true;
	}
	// `length` bytes, then padding up to a multiple of 4.
	bool Text(uint32_t length, std::string_view* text)
	{
		// A length of 5 takes up 8 bytes, and 8 stays 8. The text returned has the unpadded length
		// and points into the property, so it must not outlive those bytes.
		size_t padded = (size_t(length) + 3) & ~size_t(3);
		if (fBytes.size() - fOffset < padded)
			return false;
		*text = std::string_view(reinterpret_cast<const char*>(fBytes.data() + fOffset), length);
		fOffset += padded;
		return true;
	}

private:
	std::span<const uint8_t> fBytes;
	bool fBig;
	size_t fOffset = 0;
};

// XCB replies are allocated with malloc and must be released with free, not delete.
struct Free {
	void operator()(void* pointer) const { free(pointer); }
};

// The 1 asks only for an atom that already exists, so the server creates none; an unknown name
// gives XCB_ATOM_NONE, as does a failed request.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name)
{
	std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
	        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()),
	        nullptr));
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<std::string> ParseXSettingsString(std::span<const uint8_t> property,
                                                std::string_view name)
{
	// The fixed header is 4 + 4 + 4 = 12 bytes.
	if (property.size() < 12 || property[0] > 1)
		return std::nullopt;
	Reader reader(property, property[0] == 1);
	uint32_t serial = 0, count = 0;
	if (!reader.Skip(4) || !reader.Card32(&serial) || !reader.Card32(&count))
		return std::nullopt;
	// The count comes from the property, but each round consumes bytes, so a count that is too
	// large ends at a failed read.
	for (uint32_t i = 0; i < count; i++) {
		uint32_t type = 0, nameLength = 0, lastChange = 0;
		std::string_view settingName;
		if (!reader.Byte(&type) || !reader.Skip(1))
			return std::nullopt;
		if (!reader.Card16(&nameLength) || !reader.Text(nameLength, &settingName) ||
		    !reader.Card32(&lastChange))
			return std::nullopt;
		// Settings that are not wanted must still be skipped by their exact size, or the next one
		// would be read from the wrong place. An unknown type has no known size, so parsing stops
		// there.
		switch (type) {
			case 0:
				if (!reader.Skip(4))
					return std::nullopt;
				break;
			case 1: {
				uint32_t length = 0;
				std::string_view value;
				if (!reader.Card32(&length) || !reader.Text(length, &value))
					return std::nullopt;
				if (settingName == name)
					return std::string(value);
				break;
			}
			case 2:
				if (!reader.Skip(8))
					return std::nullopt;
				break;
			default:
				return std::nullopt;
		}
	}
	return std::nullopt;
}

std::optional<std::string> ReadXSettingsString(std::string_view name)
{
	const char* display = getenv("DISPLAY");
	if (!display || !display[0])
		return std::nullopt;
	// XCB fills in the screen from the display name: ":0.1" gives 1, and so the selection
	// "_XSETTINGS_S1".
	int screen = 0;
	xcb_connection_t* connection = xcb_connect(display, &screen);
	// Taken into ownership before the error check, because xcb_connect returns a connection object
	// even on failure, and that too has to be disconnected.
	std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(connection,
	                                                                   &xcb_disconnect);
	if (xcb_connection_has_error(connection))
		return std::nullopt;
	xcb_atom_t selection = Atom(connection, "_XSETTINGS_S" + std::to_string(screen));
	xcb_atom_t settings = Atom(connection, "_XSETTINGS_SETTINGS");
	if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE)
		return std::nullopt;
	std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(xcb_get_selection_owner_reply(
	        connection, xcb_get_selection_owner(connection, selection), nullptr));
	if (!owner || owner->owner == XCB_WINDOW_NONE)
		return std::nullopt;
	// The length is counted in units of 4 bytes, hence the division: 1048576 / 4 = 262144. A
	// longer property arrives cut off, and settings that lie whole before the cut can still be
	// found.
	std::unique_ptr<xcb_get_property_reply_t, Free> property(xcb_get_property_reply(
	        connection,
	        xcb_get_property(connection, 0, owner->owner, settings, settings, 0,
	                         kMaxPropertyBytes / 4),
	        nullptr));
	// A property that does not exist is reported with format 0, so this check covers it too.
	if (!property || property->format != 8)
		return std::nullopt;
	const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(property.get()));
	size_t length = size_t(xcb_get_property_value_length(property.get()));
	return ParseXSettingsString(std::span<const uint8_t>(bytes, length), name);
}

} // namespace kit

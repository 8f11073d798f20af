// BMessage::PrintToStream and ToString: the message dump. Diagnostics and
// tests read it, so the format stays as it is:
//
//   BMessage('bwAM') {
//       title = string("Build done")
//       type = int8(3)
//       onClickArgv[0] = string("a")
//       onClickArgv[1] = string("b")
//       icon = BMessage('BBMP') {
//           width = int32(16)
//       }
//   }
//
// `what` is printed as a four-character code when its four bytes are
// printable ASCII, else as eight hex digits (BMessage(0x00000005)). One line per
// value, in the order the fields were added; a field with more than one value
// numbers them. Nested messages are indented by four more spaces. Strings are
// quoted with \" \\ \n \r \t and \xNN escapes for other control bytes. Values
// of types the kit does not know print as their type code and up to 32 bytes
// in hexadecimal.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "MessageAccess.h"
#include "MessagePrivate.h"
#include "TypeCodeText.h"

namespace {

void AppendCode(std::string& out, uint32 code)
{
	out += kit::TypeCodeText(code);
}

template <typename T> T Get(std::string_view item)
{
	T value{};
	memcpy(&value, item.data(), std::min(sizeof(T), item.size()));
	return value;
}

template <typename T> void AppendNumber(std::string& out, T value)
{
	char text[64];
	auto result = std::to_chars(text, text + sizeof(text), value);
	out.append(text, result.ptr);
}

void AppendQuoted(std::string& out, std::string_view text)
{
	out += '"';
	for (char c : text) {
		switch (c) {
			case '"':
				out += "\\\"";
				break;
			case '\\':
				out += "\\\\";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\r':
				out += "\\r";
				break;
			case '\t':
				out += "\\t";
				break;
			default:
				if (uint8(c) < 0x20 || c == 0x7f) {
					char escape[8];
					snprintf(escape, sizeof(escape), "\\x%02x", uint8(c));
					out += escape;
				} else {
					out += c;
				}
		}
	}
	out += '"';
}

void AppendMessage(std::string& out, const BMessage& message, int indent);

// Numbers, truth values and pointers: "int32(5", without the closing
// parenthesis. False for other types.
bool AppendScalar(std::string& out, type_code type, std::string_view item)
{
	char text[32];
	switch (type) {
		case B_INT8_TYPE:
			out += "int8(";
			AppendNumber(out, Get<int8>(item));
			return true;
		case B_UINT8_TYPE:
			out += "uint8(";
			AppendNumber(out, Get<uint8>(item));
			return true;
		case B_INT16_TYPE:
			out += "int16(";
			AppendNumber(out, Get<int16>(item));
			return true;
		case B_UINT16_TYPE:
			out += "uint16(";
			AppendNumber(out, Get<uint16>(item));
			return true;
		case B_INT32_TYPE:
			out += "int32(";
			AppendNumber(out, Get<int32>(item));
			return true;
		case B_UINT32_TYPE:
			out += "uint32(";
			AppendNumber(out, Get<uint32>(item));
			return true;
		case B_INT64_TYPE:
			out += "int64(";
			AppendNumber(out, Get<int64>(item));
			return true;
		case B_UINT64_TYPE:
			out += "uint64(";
			AppendNumber(out, Get<uint64>(item));
			return true;
		case B_SIZE_T_TYPE:
			out += "size_t(";
			AppendNumber(out, Get<uint64>(item));
			return true;
		case B_SSIZE_T_TYPE:
			out += "ssize_t(";
			AppendNumber(out, Get<int64>(item));
			return true;
		case B_TIME_TYPE:
			out += "time(";
			AppendNumber(out, Get<int64>(item));
			return true;
		case B_CHAR_TYPE:
			out += "char(";
			AppendNumber(out, int(Get<uint8>(item)));
			return true;
		case B_FLOAT_TYPE:
			out += "float(";
			AppendNumber(out, Get<float>(item));
			return true;
		case B_DOUBLE_TYPE:
			out += "double(";
			AppendNumber(out, Get<double>(item));
			return true;
		case B_BOOL_TYPE:
			out += Get<uint8>(item) ? "bool(true" : "bool(false";
			return true;
		case B_POINTER_TYPE:
			snprintf(text, sizeof(text), "pointer(0x%" PRIx64, Get<uint64>(item));
			out += text;
			return true;
	}
	return false;
}

// Messengers, colours, points and rectangles.
bool AppendStructure(std::string& out, type_code type, std::string_view item)
{
	char text[96];
	switch (type) {
		case B_MESSENGER_TYPE: {
			int32 tokens[3];
			memcpy(tokens, item.data(), sizeof(tokens));
			snprintf(text, sizeof(text),
			         "messenger(team: %" PRId32 ", port: %" PRId32 ", handler: %" PRId32, tokens[0],
			         tokens[1], tokens[2]);
			out += text;
			return true;
		}
		case B_RGB_COLOR_TYPE:
			snprintf(text, sizeof(text), "rgb_color(%u, %u, %u, %u", uint8(item[0]), uint8(item[1]),
			         uint8(item[2]), uint8(item[3]));
			out += text;
			return true;
		case B_POINT_TYPE: {
			float v[2];
			memcpy(v, item.data(), sizeof(v));
			out += "BPoint(x: ";
			AppendNumber(out, v[0]);
			out += ", y: ";
			AppendNumber(out, v[1]);
			return true;
		}
		case B_RECT_TYPE: {
			float v[4];
			memcpy(v, item.data(), sizeof(v));
			const char* labels[4] = {"BRect(l: ", ", t: ", ", r: ", ", b: "};
			for (int i = 0; i < 4; i++) {
				out += labels[i];
				AppendNumber(out, v[i]);
			}
			return true;
		}
	}
	return false;
}

// Strings, MIME types and entry_refs, quoted.
bool AppendText(std::string& out, type_code type, std::string_view item)
{
	switch (type) {
		case B_STRING_TYPE:
			out += "string(";
			AppendQuoted(out, item.substr(0, item.empty() ? 0 : item.size() - 1));
			return true;
		case B_MIME_TYPE:
			out += "mime(";
			AppendQuoted(out, item.substr(0, item.find('\0')));
			return true;
		case B_REF_TYPE: {
			size_t split = item.find('\0');
			std::string_view directory = item.substr(0, split);
			std::string_view name =
			        split == std::string_view::npos ? std::string_view() : item.substr(split + 1);
			if (!name.empty() && name.back() == '\0')
				name.remove_suffix(1);
			out += "entry_ref(";
			AppendQuoted(out, directory);
			out += ", ";
			AppendQuoted(out, name);
			return true;
		}
	}
	return false;
}

// A type the kit does not know: its code and up to 32 bytes in hexadecimal.
void AppendUnknown(std::string& out, type_code type, std::string_view item)
{
	char text[32];
	AppendCode(out, type);
	snprintf(text, sizeof(text), "(%zu bytes", item.size());
	out += text;
	if (!item.empty())
		out += ':';
	for (size_t i = 0; i < item.size() && i < 32; i++) {
		snprintf(text, sizeof(text), " %02x", uint8(item[i]));
		out += text;
	}
	if (item.size() > 32)
		out += " ...";
}

void AppendValue(std::string& out, type_code type, std::string_view item, int indent)
{
	if (type == B_MESSAGE_TYPE) {
		BMessage nested;
		if (nested.Unflatten(item.data(), ssize_t(item.size())) == B_OK) {
			AppendMessage(out, nested, indent);
			return;
		}
		out += "BMessage(invalid";
	} else if (!AppendScalar(out, type, item) && !AppendStructure(out, type, item) &&
	           !AppendText(out, type, item)) {
		AppendUnknown(out, type, item);
	}
	out += ')';
}

void AppendMessage(std::string& out, const BMessage& message, int indent)
{
	out += "BMessage(";
	AppendCode(out, message.what);
	out += ") {\n";
	std::string pad(indent + 4, ' ');
	for (const kit::MessageField& field : kit::MessageAccess::PrivateOf(message).fields) {
		for (int32 i = 0; i < field.count; i++) {
			out += pad;
			out += field.name;
			if (field.count > 1) {
				out += '[';
				AppendNumber(out, i);
				out += ']';
			}
			out += " = ";
			AppendValue(out, field.type, field.Item(i), indent + 4);
			out += '\n';
		}
	}
	out.append(indent, ' ');
	out += '}';
}

} // namespace

std::string BMessage::ToString() const
{
	std::string out;
	AppendMessage(out, *this, 0);
	out += '\n';
	return out;
}

void BMessage::PrintToStream() const
{
	std::string text = ToString();
	fwrite(text.data(), 1, text.size(), stdout);
	fflush(stdout);
}

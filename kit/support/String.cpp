/*
 * Edits and searches the bytes of a std::string through int32 offsets and C strings that may be
 * null. Setting from null empties the string, adding null leaves it alone, and searching for null
 * gives B_ERROR. Editing calls return *this so that they chain. Offsets are checked before the
 * cast to size_t, where a negative one would turn into a huge number. They count bytes, so a cut
 * can fall inside a UTF-8 character.
 */
#include "String.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

BString::BString(const char* text) : fText(text ? text : "") {}

BString::BString(const char* text, int32 maxLength)
{
	SetTo(text, maxLength);
}

char BString::ByteAt(int32 index) const
{
	// An index outside the string gives 0, the same answer as for a stored null byte.
	if (index < 0 || index >= Length())
		return 0;
	return fText[index];
}

BString& BString::operator=(const char* text)
{
	return SetTo(text);
}

BString& BString::SetTo(const char* text)
{
	fText = text ? text : "";
	return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
	if (!text || maxLength <= 0) {
		fText.clear();
		return *this;
	}
	// strnlen stops at a null byte or after maxLength bytes, whichever comes first, so text needs
	// no null if it has that many bytes: ("kitchen", 3) stores "kit".
	fText.assign(text, strnlen(text, static_cast<size_t>(maxLength)));
	return *this;
}

BString& BString::operator+=(const char* text)
{
	return Append(text);
}

BString& BString::operator+=(const BString& text)
{
	return Append(text);
}

BString& BString::operator+=(char c)
{
	fText.push_back(c);
	return *this;
}

BString& BString::Append(const char* text)
{
	if (text)
		fText.append(text);
	return *this;
}

BString& BString::Append(const char* text, int32 length)
{
	if (text && length > 0)
		fText.append(text, strnlen(text, static_cast<size_t>(length)));
	return *this;
}

BString& BString::operator<<(int32 value)
{
	fText += std::to_string(value);
	return *this;
}

BString& BString::operator<<(uint32 value)
{
	fText += std::to_string(value);
	return *this;
}

BString& BString::operator<<(int64 value)
{
	fText += std::to_string(value);
	return *this;
}

BString& BString::operator<<(uint64 value)
{
	fText += std::to_string(value);
	return *this;
}

BString& BString::operator<<(float value)
{
	// Widening to double is exact, so a float prints just like the double of the same value.
	return *this << static_cast<double>(value);
}

BString& BString::operator<<(double value)
{
	char text[64];
	snprintf(text, sizeof text, "%.2f", value);
	fText += text;
	return *this;
}

BString& BString::Append(const BString& text)
{
	fText.append(text.fText);
	return *this;
}

BString& BString::Prepend(const char* text)
{
	if (text)
		fText.insert(0, text);
	return *this;
}

BString& BString::Insert(const char* text, int32 position)
{
	// A position equal to Length() appends; beyond it std::string would throw, so the call changes
	// nothing.
	if (text && position >= 0 && position <= Length())
		fText.insert(static_cast<size_t>(position), text);
	return *this;
}

BString& BString::Truncate(int32 newLength)
{
	if (newLength < 0)
		newLength = 0;
	// A longer newLength is ignored, because resize would pad the string with null bytes.
	if (newLength < Length())
		fText.resize(static_cast<size_t>(newLength));
	return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
	// erase stops at the end by itself: Remove(3, 100) on "abcde" leaves "abc".
	if (from >= 0 && length > 0 && from < Length())
		fText.erase(static_cast<size_t>(from), static_cast<size_t>(length));
	return *this;
}

BString& BString::RemoveFirst(const char* text)
{
	int32 at = FindFirst(text);
	// A null text never gets to strlen: FindFirst answers it with B_ERROR, which this test takes
	// to be negative.
	if (at >= 0)
		fText.erase(static_cast<size_t>(at), strlen(text));
	return *this;
}

BString& BString::RemoveAll(const char* text)
{
	// One pass only: removing "ab" from "aabb" leaves "ab", since the search goes on from the cut
	// and not from before it.
	return ReplaceAll(text, "");
}

BString& BString::ReplaceAll(const char* from, const char* to)
{
	// An empty pattern matches at every position, so the loop below would not end.
	if (!from || !*from)
		return *this;
	if (!to)
		to = "";
	size_t fromLength = strlen(from);
	size_t toLength = strlen(to);
	size_t at = 0;
	while ((at = fText.find(from, at, fromLength)) != std::string::npos) {
		fText.replace(at, fromLength, to, toLength);
		// Steps over the inserted text so that it is not searched again: "a" to "aa" turns "aba"
		// into "aabaa" and stops.
		at += toLength;
	}
	return *this;
}

BString& BString::ReplaceAll(char from, char to)
{
	for (char& c : fText) {
		if (c == from)
			c = to;
	}
	return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
	if (fromOffset < 0 || fromOffset > Length() || length < 0) {
		into.fText.clear();
		return into;
	}
	// substr accepts an offset equal to the length (empty result) and shortens a length that runs
	// past the end. It builds a new string first, so `into` may be this object.
	into.fText = fText.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
	return into;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
	if (!text || fromOffset < 0)
		return B_ERROR;
	// An offset past the end finds nothing and does not throw.
	size_t at = fText.find(text, static_cast<size_t>(fromOffset));
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0)
		return B_ERROR;
	size_t at = fText.find(c, static_cast<size_t>(fromOffset));
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(const char* text) const
{
	if (!text)
		return B_ERROR;
	size_t at = fText.rfind(text);
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(char c) const
{
	size_t at = fText.rfind(c);
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int BString::ICompare(const char* other) const
{
	// Stops at the first null byte on either side, whereas Compare takes in all the bytes this
	// string holds.
	return strcasecmp(fText.c_str(), other ? other : "");
}

BString operator+(const BString& a, const char* b)
{
	BString result(a);
	result += b;
	return result;
}

BString operator+(const BString& a, const BString& b)
{
	BString result(a);
	result += b;
	return result;
}

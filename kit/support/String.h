// BString: an owned, growable byte string (UTF-8 by convention, any bytes
// allowed). A value type: copy it freely; not shared between threads
// without the owner's lock.
#pragma once

#include <string>
#include <string_view>

#include "SupportDefs.h"

// Wraps one std::string, so copying, moving and freeing come from that member. Null C strings are
// accepted where text is set, added or compared, and count as empty in comparisons.
class BString {
public:
	BString() = default;
	BString(const char* text);
	BString(const char* text, int32 maxLength);
	// These two conversions keep null bytes inside the text; the const char* ones end at the first
	// null.
	BString(const std::string& text) : fText(text) {}
	BString(std::string_view text) : fText(text) {}

	// The pointer is good until the string is next changed or destroyed.
	const char* String() const { return fText.c_str(); }
	int32 Length() const { return static_cast<int32>(fText.size()); }
	bool IsEmpty() const { return fText.empty(); }
	char ByteAt(int32 index) const;
	// Not range-checked, unlike ByteAt: index must lie within 0 and Length(), where Length()
	// itself reads the closing null.
	char operator[](int32 index) const { return fText[index]; }

	BString& operator=(const char* text);
	BString& SetTo(const char* text);
	BString& SetTo(const char* text, int32 maxLength);

	BString& operator+=(const char* text);
	BString& operator+=(const BString& text);
	BString& operator+=(char c);
	BString& Append(const char* text);
	BString& Append(const char* text, int32 length);
	BString& Append(const BString& text);
	BString& Prepend(const char* text);

	// Appending values as text: integers in decimal, floating-point numbers
	// with two decimals ("%.2f": 100.00, 0.50), as the platform's string
	// class did.
	BString& operator<<(const char* text) { return Append(text); }
	BString& operator<<(const BString& text) { return Append(text); }
	// Adds the character itself: << 'A' appends "A", while << 65 picks the int32 overload and
	// appends "65".
	BString& operator<<(char c) { return *this += c; }
	BString& operator<<(int32 value);
	BString& operator<<(uint32 value);
	BString& operator<<(int64 value);
	BString& operator<<(uint64 value);
	BString& operator<<(float value);
	BString& operator<<(double value);
	BString& Insert(const char* text, int32 position);

	BString& Truncate(int32 newLength);
	BString& Remove(int32 from, int32 length);
	BString& RemoveFirst(const char* text);
	BString& RemoveAll(const char* text);
	BString& ReplaceAll(const char* from, const char* to);
	BString& ReplaceAll(char from, char to);
	// Replaces the contents of `into` and returns it, not this string; a bad offset or length
	// leaves it empty.
	BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;

	// Byte offsets; B_ERROR when not found.
	int32 FindFirst(const char* text, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(const char* text) const;
	int32 FindLast(char c) const;

	// Only the sign of the result has a meaning: negative, zero or positive, by byte value.
	int Compare(const BString& other) const { return fText.compare(other.fText); }
	int Compare(const char* other) const { return fText.compare(other ? other : ""); }
	int ICompare(const char* other) const;

	bool operator==(const BString& other) const { return fText == other.fText; }
	bool operator!=(const BString& other) const { return fText != other.fText; }
	// Orders by unsigned byte value, case included, so "Z" comes before "a"; agrees with == as
	// sorted containers need.
	bool operator<(const BString& other) const { return fText < other.fText; }
	bool operator==(const char* other) const { return fText == (other ? other : ""); }
	bool operator!=(const char* other) const { return !(*this == other); }

	// A reference to the member itself, so it follows later changes and must not outlive this
	// object.
	const std::string& Str() const { return fText; }

private:
	std::string fText;
};

BString operator+(const BString& a, const char* b);
BString operator+(const BString& a, const BString& b);

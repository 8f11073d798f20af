// Feeds outside bytes to BMessage::Unflatten. A refused input must leave the
// message empty; an accepted one must survive everything a receiver does
// with a message: dump it, read its specifiers and nested messages, and
// flatten it again to the same bytes it was read from (up to its length).
#include <Message.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Walk(const BMessage& message, int depth)
{
	if (depth > B_MESSAGE_MAX_NESTING)
		abort();
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			if (message.FindData(name, type, j, &data, &size) != B_OK || size < 0)
				abort();
			if (type == B_MESSAGE_TYPE) {
				BMessage nested;
				if (message.FindMessage(name, j, &nested) != B_OK)
					abort();
				Walk(nested, depth + 1);
			} else if (type == B_STRING_TYPE) {
				const char* text;
				if (message.FindString(name, j, &text) != B_OK || strlen(text) >= size_t(size))
					abort();
			} else if (type == B_REF_TYPE) {
				entry_ref ref;
				if (message.FindRef(name, j, &ref) != B_OK)
					abort();
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message('full');
	message.AddString("stale", "value");
	status_t status = message.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size));
	if (status != B_OK) {
		if (!message.IsEmpty() || message.what != 0)
			abort();
		return 0;
	}
	message.ToString();
	Walk(message, 1);
	int32 index;
	BMessage specifier;
	int32 form;
	const char* property;
	message.GetCurrentSpecifier(&index, &specifier, &form, &property);

	std::string again;
	if (message.Flatten(&again) != B_OK)
		abort();
	BMessage copy;
	if (copy.Unflatten(again.data(), ssize_t(again.size())) != B_OK || !copy.HasSameData(message))
		abort();
	return 0;
}

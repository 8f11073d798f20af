// Feeds outside bytes to the header parser as the first bytes of a mail,
// then does with the header message what the daemon and the filter do:
// thread subject, sender name and the stored file name. Every value must be
// a string; a file name must be one leaf (no "/") of at most 222 bytes, never
// "." or "..", with no two spaces in a row; no header may arrive as
// "DESTINATION".
#include <cstdlib>
#include <cstring>

#include <MailFileName.h>
#include <MailHeaders.h>
#include <MailUtilities.h>
#include <Message.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage headers;
	if (ParseMailHeaders(reinterpret_cast<const char*>(data), size, &headers) != B_OK)
		abort();
	type_code type;
	if (headers.GetInfo("DESTINATION", &type) == B_OK)
		abort();
	const char* name;
	int32 count;
	for (int32 i = 0; headers.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		if (type != B_STRING_TYPE)
			abort();
	}
	BString subject = headers.GetString("Subject", "");
	SubjectToThread(subject);
	BString sender = headers.GetString("From", "");
	extract_address_name(sender);

	MailArrivalTime arrival(0);
	BString file = MailFileName(&headers);
	if (file.Length() > kMailFileNameLength || file.FindFirst('/') >= 0 ||
	    file.FindFirst("  ") >= 0 || file == "." || file == ".." || file.IsEmpty())
		abort();
	return 0;
}

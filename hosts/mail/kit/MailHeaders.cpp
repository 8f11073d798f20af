/*
 * Turns the top of a mail into string fields of a BMessage. ReadMailHeaders loads a bounded piece
 * of the file and passes it to ParseMailHeaders, which cuts off the body, lets GMime parse the
 * rest and copies the decoded fields over. Fields are added to what the message already holds;
 * nothing is cleared first.
 */
#include "MailHeaders.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <Errors.h>
#include <Message.h>

#include "GMimeLibrary.h"
#include "ReadFully.h"

namespace {

// Headers filters look for by name, in the spelling they use.
constexpr const char* kCanonicalNames[] = {
	"From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "Reply-To", "Sender",
	"In-Reply-To", "References", "Content-Type", "List-Id", "Return-Path", "X-Spam-Flag",
};

constexpr const char* kDestinationField = "DESTINATION";

// A name outside the table keeps the mail's own spelling. The result may be `name` itself, so it
// lives no longer than the argument.
const char* CanonicalName(const char* name)
{
	for (const char* canonical : kCanonicalNames) {
		if (strcasecmp(name, canonical) == 0)
			return canonical;
	}
	return name;
}

// Where the header block ends: after the first empty line, or at the end.
size_t HeaderBlockLength(const char* data, size_t size)
{
	// A mail that opens with an empty line has no headers, and the loop below would miss that
	// because it looks for a line end before the empty line.
	if (size > 0 && data[0] == '\n')
		return 0;
	if (size > 1 && data[0] == '\r' && data[1] == '\n')
		return 0;
	for (size_t i = 0; i + 1 < size; i++) {
		if (data[i] != '\n')
			continue;
		// The last header's line end is kept and the empty line is not: "A: b\n\nbody" gives 5,
		// the length of "A: b\n".
		if (data[i + 1] == '\n')
			return i + 1;
		if (data[i + 1] == '\r' && i + 2 < size && data[i + 2] == '\n')
			return i + 1;
	}
	return size;
}

} // namespace

status_t ParseMailHeaders(const char* data, size_t size, BMessage* headers)
{
	if (!headers || (!data && size > 0))
		return B_BAD_VALUE;
	mailkit::EnsureGMime();
	// Only the header block goes to the parser, closed by an empty line, so
	// that a body (or a message cut short) never reads as headers.
	std::string block(data, HeaderBlockLength(data, size));
	// Data cut off inside a line first gets its line end; the second '\n' is then the empty line
	// that closes the block.
	if (!block.empty() && block.back() != '\n')
		block += '\n';
	block += '\n';

	GMimeStream* stream = g_mime_stream_mem_new_with_buffer(block.data(), block.size());
	GMimeParser* parser = g_mime_parser_new_with_stream(stream);
	// The parser holds its own reference to the stream.
	g_object_unref(stream);
	g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
	GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
	g_object_unref(parser);
	if (!message)
		return B_OK;
	GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
	int count = list ? g_mime_header_list_get_count(list) : 0;
	for (int i = 0; i < count; i++) {
		GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
		const char* name = g_mime_header_get_name(header);
		const char* value = g_mime_header_get_value(header);
		// Compared without regard to case, since "Destination" in a mail would otherwise pass.
		if (!name || !name[0] || strcasecmp(name, kDestinationField) == 0)
			continue;
		// AddString appends, so repeated headers such as "Received" keep all their values in
		// order.
		headers->AddString(CanonicalName(name), value ? value : "");
	}
	g_object_unref(message);
	return B_OK;
}

status_t ReadMailHeaders(const char* path, BMessage* headers)
{
	if (!path || !headers)
		return B_BAD_VALUE;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	std::string data(kMaxMailHeaderBytes, '\0');
	ssize_t filled = kit::ReadFully(fd, data.data(), data.size());
	close(fd);
	return ParseMailHeaders(data.data(), filled < 0 ? 0 : size_t(filled), headers);
}

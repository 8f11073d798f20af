/*
 * Builds a stored message's name from its subject, date and sender, then makes the text fit for a
 * file name. Unreadable dates fall back to a per-thread arrival time, which MailArrivalTime sets
 * for its scope and MailCurrentTime reads.
 */
#include "MailFileName.h"

#include <stdio.h>

#include <Message.h>

#include "MailUtilities.h"

namespace {

// This thread's pinned arrival time, when a message is being processed.
thread_local bool tPinned = false;
thread_local time_t tArrival = 0;

// Longest run of double spaces collapsed in one pass; passes repeat until
// none is left.
constexpr int kCollapsesPerPass = 1024;

BString StringField(const BMessage* headers, const char* name)
{
	const char* value = NULL;
	if (headers && headers->FindString(name, &value) == B_OK && value)
		return BString(value);
	return BString();
}

void CollapseSpaces(BString& name)
{
	// Searching on from the same index shortens a longer run: "a   b" becomes "a  b", then "a b".
	while (name.FindFirst("  ") >= 0) {
		int32 from = 0;
		for (int i = 0; i < kCollapsesPerPass; i++) {
			int32 at = name.FindFirst("  ", from);
			if (at < 0)
				break;
			name.Remove(at, 1);
			from = at;
		}
	}
}

} // namespace

time_t MailCurrentTime()
{
	return tPinned ? tArrival : time(NULL);
}

// The previous pin is saved and put back at the end, so scopes may nest if they end in reverse
// order.
MailArrivalTime::MailArrivalTime(time_t arrival) : fHadPrevious(tPinned), fPrevious(tArrival)
{
	tPinned = true;
	tArrival = arrival;
}

MailArrivalTime::~MailArrivalTime()
{
	tPinned = fHadPrevious;
	tArrival = fPrevious;
}

BString MailFileName(BMessage* headers)
{
	BString name = StringField(headers, "Subject");
	SubjectToThread(name);
	if (name.IsEmpty())
		name = "No Subject";
	// A leading dot would make the file hidden.
	if (name.ByteAt(0) == '.')
		name.Prepend("_");

	const char* date = NULL;
	if (headers && headers->FindString("Date", &date) != B_OK) {
		headers->AddString("Date", kMissingMailDate);
		date = kMissingMailDate;
	}
	// Null headers leave `date` null, which also gives -1 and so the current time.
	time_t when = ParseDateWithTimeZone(date);
	if (when == -1)
		when = MailCurrentTime();
	struct tm local;
	char stamp[64] = "";
	if (localtime_r(&when, &local)) {
		snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
		         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
	}
	name += " ";
	name += stamp;

	BString sender = StringField(headers, "From");
	extract_address_name(sender);
	name += " ";
	name += sender;

	// The sender stands last, so an overlong name loses it first. Collapsing comes after the
	// replacements and can only shorten the name further.
	name.Truncate(kMailFileNameLength);
	for (char c : {'/', '\'', '"', '!', '<', '>'})
		name.ReplaceAll(c, '_');
	CollapseSpaces(name);
	return name;
}

// Date header values, parsed by GMime, which takes RFC 5322 dates and the
// obsolete forms mail still carries.
#include <gmime/gmime.h>

#include "GMimeLibrary.h"
#include "MailUtilities.h"

time_t ParseDateWithTimeZone(const char* date)
{
	if (!date || !date[0])
		return -1;
	mailkit::EnsureGMime();
	GDateTime* parsed = g_mime_utils_header_decode_date(date);
	if (!parsed)
		return -1;
	gint64 seconds = g_date_time_to_unix(parsed);
	g_date_time_unref(parsed);
	return static_cast<time_t>(seconds);
}

// The display name of an address header, parsed by GMime (quoting, comments,
// groups and encoded words are its business).
#include <gmime/gmime.h>

#include <string>

#include "GMimeLibrary.h"
#include "MailUtilities.h"
#include "Trim.h"

namespace {

std::string Trimmed(const std::string& text)
{
	return std::string(kit::Trim(text));
}

} // namespace

void extract_address_name(BString& address)
{
	mailkit::EnsureGMime();
	std::string result = Trimmed(address.Str());
	InternetAddressList* list = internet_address_list_parse(nullptr, address.String());
	if (list && internet_address_list_length(list) > 0) {
		InternetAddress* first = internet_address_list_get_address(list, 0);
		const char* name = internet_address_get_name(first);
		if (name && name[0])
			result = Trimmed(name);
		else if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
			const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
			if (addr && addr[0])
				result = addr;
		}
	}
	if (list)
		g_object_unref(list);
	address = result.c_str();
}

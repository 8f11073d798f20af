/*
 * Load turns each chain entry into a live filter object and keeps it beside the image its code
 * comes from; Process then hands a message to them in chain order. Load appends to the list, so a
 * second call would add the filters again.
 */
#include "FilterChain.h"

#include <stdio.h>

#include <Errors.h>
#include <MailChain.h>
#include <MailFilter.h>

FilterChain::FilterChain(BMailChain* chain, BMailChainRunner* runner)
    : fChain(chain), fRunner(runner)
{
}

FilterChain::~FilterChain()
{
	// Last loaded goes first, and each filter is deleted while its image is still mapped, since
	// its destructor is code in that image.
	for (auto it = fFilters.rbegin(); it != fFilters.rend(); ++it) {
		delete it->filter;
		unload_add_on(it->image);
	}
}

int32 FilterChain::Load()
{
	for (int32 i = 0; i < fChain->CountFilters(); i++) {
		const char* addOn = fChain->FilterAddOn(i);
		image_id image = load_add_on(addOn);
		if (image < 0) {
			fprintf(stderr, "mail_daemon: filter %s left out: cannot load it (%s)\n", addOn,
			        status_text(image));
			continue;
		}
		void* symbol = NULL;
		if (get_image_symbol(image, "instantiate_mailfilter", B_SYMBOL_TYPE_TEXT, &symbol) !=
		    B_OK) {
			fprintf(stderr,
			        "mail_daemon: filter %s left out: it exports no instantiate_mailfilter\n",
			        addOn);
			unload_add_on(image);
			continue;
		}
		auto instantiate = reinterpret_cast<instantiate_mailfilter_func>(symbol);
		BMailFilter* filter = instantiate(fChain->FilterSettings(i), fRunner);
		BString why;
		// A null filter counts as B_NO_INIT and takes the same way out as a failed InitCheck;
		// deleting null does nothing.
		status_t status = filter ? filter->InitCheck(&why) : B_NO_INIT;
		if (status != B_OK) {
			fprintf(stderr, "mail_daemon: filter %s left out: %s%s%s\n", addOn,
			        status_text(status), why.IsEmpty() ? "" : ": ", why.String());
			delete filter;
			unload_add_on(image);
			continue;
		}
		fFilters.push_back({addOn, image, filter});
	}
	return CountFilters();
}

status_t FilterChain::Process(BPositionIO** io, BEntry* entry, BMessage* headers, BPath* folder,
                              const char* uid)
{
	for (Loaded& loaded : fFilters) {
		// The same pointers go to each filter, so a header field one filter sets is there for the
		// next.
		status_t status = loaded.filter->ProcessMailMessage(io, entry, headers, folder, uid);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

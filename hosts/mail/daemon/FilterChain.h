// FilterChain: the filters of one mail chain, loaded from their add-ons and
// run in order on each message. An add-on that cannot be loaded, lacks
// instantiate_mailfilter or whose filter fails InitCheck is left out with a
// message on standard error naming it and why; the others still run.
//
// Owns the filters and the add-on images: the filters are deleted before
// their add-ons are unloaded. The chain and runner outlive it.
// Threads: the thread that runs the chain, only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Image.h>
#include <SupportDefs.h>

class BEntry;
class BMailChain;
class BMailChainRunner;
class BMailFilter;
class BMessage;
class BPath;
class BPositionIO;

class FilterChain {
public:
	FilterChain(BMailChain* chain, BMailChainRunner* runner);
	~FilterChain();
	FilterChain(const FilterChain&) = delete;
	FilterChain& operator=(const FilterChain&) = delete;

	// Loads every filter of the chain; the number that could be loaded.
	int32 Load();
	int32 CountFilters() const { return static_cast<int32>(fFilters.size()); }

	// Runs the filters on one message, in order, until one answers other
	// than B_OK. B_OK, or the status of the filter that ended the run.
	status_t Process(BPositionIO** io, BEntry* entry, BMessage* headers, BPath* folder,
	                 const char* uid);

private:
	struct Loaded {
		std::string addOn;
		image_id image;
		BMailFilter* filter;
	};
	BMailChain* fChain;
	BMailChainRunner* fRunner;
	std::vector<Loaded> fFilters;
};

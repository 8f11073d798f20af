// BMailChain: one mail chain as its settings file describes it: the meta
// data (the chain's folder "path", where its messages are stored, and
// "maildir", the Maildir it reads) and its filter add-ons in order, each
// with its settings message.
//
// A value owned by whoever reads the chain; not shared between threads.
#pragma once

#include <string>
#include <vector>

#include <Message.h>
#include <String.h>

class BMailChain {
public:
	BMailChain();
	~BMailChain();

	// The meta data message; the chain keeps ownership.
	BMessage* MetaData() const { return const_cast<BMessage*>(&fMetaData); }

	void AddFilter(const char* addOnPath, const BMessage& settings);
	int32 CountFilters() const { return static_cast<int32>(fFilters.size()); }
	// The add-on path and settings of filter `index` (NULL when out of range).
	const char* FilterAddOn(int32 index) const;
	BMessage* FilterSettings(int32 index);
	void RemoveFilters() { fFilters.clear(); }

private:
	struct Filter {
		std::string addOn;
		BMessage settings;
	};
	BMessage fMetaData;
	std::vector<Filter> fFilters;
};

/*
 * Keeps a chain's filters as an ordered list of add-on paths with settings.
 */
#include "MailChain.h"

BMailChain::BMailChain() = default;

BMailChain::~BMailChain() = default;

void BMailChain::AddFilter(const char* addOnPath, const BMessage& settings)
{
	// A null path is stored as "", so FilterAddOn still gives a string.
	fFilters.push_back({addOnPath ? addOnPath : "", settings});
}

const char* BMailChain::FilterAddOn(int32 index) const
{
	if (index < 0 || index >= CountFilters())
		return NULL;
	return fFilters[static_cast<size_t>(index)].addOn.c_str();
}

BMessage* BMailChain::FilterSettings(int32 index)
{
	if (index < 0 || index >= CountFilters())
		return NULL;
	// Points into the vector: adding or removing filters can invalidate it.
	return &fFilters[static_cast<size_t>(index)].settings;
}

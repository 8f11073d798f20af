/*
 * Stores the settings pointer without copying or deleting the message.
 */
#include "MailFilter.h"

BMailFilter::BMailFilter(BMessage* settings) : fSettings(settings)
{
}

BMailFilter::~BMailFilter() = default;

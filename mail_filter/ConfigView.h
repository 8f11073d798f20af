// RuleFilterConfig: the configuration panel of the Bellwether mail filter in
// the mail daemon's preferences. The filter has no settings, so the panel is
// empty (panel colour, nothing drawn) and archives nothing: the settings the
// daemon stores for the filter are always an empty message.
//
// Threads: the thread of the window that shows it, as any view.
#pragma once

#include <View.h>

class BMessage;

class RuleFilterConfig : public BView {
public:
	explicit RuleFilterConfig(BMessage* settings);
	~RuleFilterConfig() override;

	status_t Archive(BMessage* into, bool deep = true) const override;
	void AttachedToWindow() override;
	void GetPreferredSize(float* width, float* height) override;
};

extern "C" BView* instantiate_config_panel(BMessage* settings, BMessage* metaData);

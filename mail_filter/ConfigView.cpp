/*
 * Supplies the filter's preferences panel: instantiate_config_panel() makes the view, and
 * Archive() empties the target message instead of calling BView's version, so neither view state
 * nor older fields remain in it.
 */
#include "ConfigView.h"

#include <InterfaceDefs.h>
#include <Message.h>

RuleFilterConfig::RuleFilterConfig(BMessage*)
    : BView(BRect(0, 0, 260, 85), "rulefilter_config", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

RuleFilterConfig::~RuleFilterConfig() = default;

status_t RuleFilterConfig::Archive(BMessage* into, bool) const
{
	if (into)
		into->MakeEmpty();
	return B_OK;
}

void RuleFilterConfig::AttachedToWindow()
{
}

void RuleFilterConfig::GetPreferredSize(float* width, float* height)
{
	if (width)
		*width = 260.0f;
	if (height)
		*height = 55.0f;
}

BView* instantiate_config_panel(BMessage* settings, BMessage*)
{
	return new RuleFilterConfig(settings);
}

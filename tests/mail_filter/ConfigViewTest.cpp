// The filter's configuration panel: empty, fixed, and archived as nothing.
#include <gtest/gtest.h>

#include <InterfaceDefs.h>
#include <Message.h>

#include "ConfigView.h"

namespace {

// Checks the panel that instantiate_config_panel returns and the overridden Archive of its class:
// the panel has a fixed frame and a smaller preferred height, and archiving it clears the target
// message.
TEST(ConfigViewTest, IsAnEmptyPanelOfFixedSize)
{
	BMessage settings;
	settings.AddString("ignored", "x");
	BView* panel = instantiate_config_panel(&settings, nullptr);
	ASSERT_NE(dynamic_cast<RuleFilterConfig*>(panel), nullptr);
	EXPECT_STREQ(panel->Name(), "rulefilter_config");
	EXPECT_EQ(panel->Frame(), BRect(0, 0, 260, 85));
	EXPECT_EQ(panel->ResizingMode(), static_cast<uint32>(B_FOLLOW_LEFT | B_FOLLOW_TOP));
	EXPECT_EQ(panel->Flags(), 0u);
	rgb_color panelColor = ui_color(B_PANEL_BACKGROUND_COLOR);
	EXPECT_EQ(panel->ViewColor(), panelColor);

	float width = 0, height = 0;
	panel->GetPreferredSize(&width, &height);
	EXPECT_EQ(width, 260.0f);
	EXPECT_EQ(height, 55.0f); // not the frame's 85
	// The panel was never attached to a window, so the caller still owns it.
	delete panel;
}

TEST(ConfigViewTest, ArchivesNothing)
{
	RuleFilterConfig panel(nullptr);
	for (bool deep : {true, false}) {
		// Starts with fields in place, so that an Archive which merely added nothing would fail;
		// the message has to come back empty.
		BMessage into('xxxx');
		into.AddString("class", "Something");
		into.AddInt32("level", 3);
		EXPECT_EQ(panel.Archive(&into, deep), B_OK);
		EXPECT_EQ(into.CountNames(B_ANY_TYPE), 0);
	}
	// Other views still archive themselves.
	BView plain(BRect(0, 0, 9, 9), "plain", B_FOLLOW_NONE, 0);
	// The contrast shows that the empty archive belongs to the panel's class and not to BView.
	BMessage archived;
	EXPECT_EQ(plain.Archive(&archived), B_OK);
	EXPECT_STREQ(archived.GetString("class", ""), "BView");
}

} // namespace

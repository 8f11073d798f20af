// One notice view with the real fonts: where its lines go, its preferred
// size, its background by type and the values it keeps from its message.
#include <gtest/gtest.h>

#include <sstream>

#include <Font.h>
#include <Node.h>

#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "Settings.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

// Height of one text line as ascent plus descent plus leading. Expected positions are computed
// from it, so they hold for whatever fonts the system supplies.
float HeightOf(const BFont* font)
{
	font_height height;
	font->GetHeight(&height);
	return height.ascent + height.descent + height.leading;
}

TEST(ServerView, LinesSitWhereTheLayoutPutsThem)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("The title", "line1\nline2", "The app"));
	server.Settle();
	const float H = HeightOf(be_bold_font);
	const float L = HeightOf(be_plain_font);
	server.Locked([&] {
		InfoView* view = server.Window()->InfoViewAt(0);
		const auto& lines = view->Lines();
		// A failed ASSERT leaves just this lambda, not the test; here it keeps the indexing below
		// in range.
		ASSERT_EQ(lines.size(), 4u);
		// The list runs from the last body line to the heading line.
		EXPECT_STREQ(lines[3]->text.String(), "The app");
		EXPECT_EQ(lines[3]->font, *be_bold_font);
		// Worked example with H = 15 and L = 14: the lines sit at y 17, 32, 46 and 60, and the
		// content height is 64. The title is in the plain font but still steps down by the bold
		// height H; the body lines step by L.
		EXPECT_EQ(lines[3]->location, BPoint(2, 2 + H));
		EXPECT_STREQ(lines[2]->text.String(), "The title");
		EXPECT_EQ(lines[2]->font, *be_plain_font);
		EXPECT_EQ(lines[2]->location, BPoint(6, 2 + 2 * H));
		EXPECT_STREQ(lines[1]->text.String(), "line1");
		EXPECT_EQ(lines[1]->location, BPoint(6, 2 + 2 * H + L));
		EXPECT_STREQ(lines[0]->text.String(), "line2");
		EXPECT_EQ(lines[0]->location, BPoint(4, 2 + 2 * H + 2 * L));
		EXPECT_FLOAT_EQ(view->ContentHeight(), 2 + 2 * H + 2 * L + 4);
		EXPECT_FLOAT_EQ(view->Frame().Height(), view->ContentHeight());
	});
}

TEST(ServerView, BodyWrapsToTheRoomWithTheRealFont)
{
	bwtest::ServerHarness server;
	std::string body;
	for (int i = 0; i < 40; i++)
		body += "word" + std::to_string(i) + " ";
	server.SendToApp(Notice("T", body.c_str()));
	server.Settle();
	server.Locked([&] {
		InfoView* view = server.Window()->InfoViewAt(0);
		const float room = view->Bounds().Width() - 2 - 4;
		std::string joined;
		int bodyLines = 0;
		// Reversed, the list starts with the heading and the title; skipping two leaves the body
		// lines in reading order.
		for (auto it = view->Lines().rbegin() + 2; it != view->Lines().rend(); ++it) {
			EXPECT_LE(be_plain_font->StringWidth((*it)->text.String()), room);
			EXPECT_FLOAT_EQ((*it)->location.x, 8.0f);
			joined += (*it)->text.String();
			// One space per line stands for the space lost at a wrap. If the last line kept its
			// trailing space, joined is one longer than the body, and the substr below drops the
			// excess.
			joined += " ";
			bodyLines++;
		}
		// Without this, a body left on one unwrapped line would still satisfy the text comparison.
		EXPECT_GT(bodyLines, 2);
		EXPECT_EQ(joined.substr(0, body.size()), body);
	});
}

TEST(ServerView, ProgressNoticePrefersRoomForItsBar)
{
	bwtest::ServerHarness server;
	BMessage progress = Notice("P");
	progress.AddInt8(kTypeField, Progress);
	progress.AddFloat(kProgressField, 1.5f);
	server.SendToApp(progress);
	BMessage plain = Notice("I");
	// Carries a progress value without the Progress type, so the check on its height shows that
	// the type, not the field, reserves the bar's room.
	plain.AddFloat(kProgressField, 0.5f);
	server.SendToApp(plain);
	server.Settle();
	const float L = HeightOf(be_plain_font);
	server.Locked([&] {
		InfoView* bar = server.Window()->InfoViewAt(0);
		float width, height;
		bar->GetPreferredSize(&width, &height);
		EXPECT_FLOAT_EQ(width, 300.0f);
		EXPECT_FLOAT_EQ(height, bar->ContentHeight() + L + 12.0f);
		EXPECT_FLOAT_EQ(bar->ProgressValue(), 1.5f); // not clamped
		InfoView* other = server.Window()->InfoViewAt(1);
		other->GetPreferredSize(&width, &height);
		EXPECT_FLOAT_EQ(height, other->ContentHeight());
	});
}

struct ColourCase {
	const char* name;
	int8 type;
	rgb_color colour;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerViewColour : public testing::TestWithParam<ColourCase> {};

TEST_P(ServerViewColour, BackgroundByType)
{
	bwtest::ServerHarness server;
	BMessage notice = Notice("Coloured");
	notice.AddInt8(kTypeField, GetParam().type);
	server.SendToApp(notice);
	// The colour is read without a Settle, but the lock is needed: the answer comes before the
	// window has made the view.
	server.Locked(
	        [&] { EXPECT_EQ(server.Window()->InfoViewAt(0)->ViewColor(), GetParam().colour); });
}

// Type 7 matches none of the four and ends up white, the same as Important; Information and
// Progress share one grey.
INSTANTIATE_TEST_SUITE_P(
        Types, ServerViewColour,
        testing::Values(ColourCase{"Information", 0, {218, 218, 218, 255}},
                        ColourCase{"Important", 1, {255, 255, 255, 255}},
                        ColourCase{"Error", 2, {255, 0, 0, 255}},
                        ColourCase{"Progress", 3, {218, 218, 218, 255}},
                        ColourCase{"OtherKeepsTheDefault", 7, {255, 255, 255, 255}}),
        [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST(ServerView, IdentifierAndTitlePosition)
{
	bwtest::ServerHarness server;
	BMessage named = Notice("Named");
	named.AddString(kMessageIDField, "Job-1");
	server.SendToApp(named);
	server.SendToApp(Notice("Anonymous"));
	server.Settle();
	server.Locked([&] {
		InfoView* first = server.Window()->InfoViewAt(0);
		InfoView* second = server.Window()->InfoViewAt(1);
		EXPECT_TRUE(first->HasMessageID("Job-1"));
		EXPECT_FALSE(first->HasMessageID("job-1"));
		EXPECT_TRUE(second->HasMessageID(""));
		EXPECT_FALSE(second->HasMessageID("Job-1"));
		EXPECT_FLOAT_EQ(first->Lines().back()->location.x, 2.0f);
	});

	// Title position 1 puts the heading at the text origin from the next
	// layout on.
	BNode node(bwtest::SettingsPath().c_str());
	// The attribute is a 16-bit value, so the variable, the type code and the size of 2 must
	// agree.
	const int16 one = 1;
	node.WriteAttr(kLayoutName, B_INT16_TYPE, 0, &one, 2);
	ASSERT_TRUE(bwtest::WaitUntil([&] {
		int32 layout = 0;
		server.Locked([&] { layout = server.Window()->Layout(); });
		return layout == 1;
	}));
	server.Locked([&] {
		InfoView* first = server.Window()->InfoViewAt(0);
		EXPECT_FLOAT_EQ(first->Lines().back()->location.x, 2.0f);
		// The same three texts go back in: the content stays as it was, but the lines are laid out
		// anew and the heading moves from x 2 to 4.
		first->SetText(first->App().String(), first->Title().String(), first->Text().String());
		EXPECT_FLOAT_EQ(first->Lines().back()->location.x, 4.0f);
	});
}

} // namespace

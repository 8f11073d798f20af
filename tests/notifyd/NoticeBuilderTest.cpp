// A Notify call's arguments and hints mapped onto a notification message:
// the names, the type from urgency and "value", the time-out, and which
// icon source wins. Hints are written in GVariant text, as a client would
// put them on the bus; the desktop's lookups are stand-ins that know one
// icon and one desktop entry.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <Bitmap.h>
#include <Path.h>

#include "Bellwether.h"
#include "NoticeBuilder.h"
#include "TestEnvironment.h"

using namespace Bellwether;
using notifyd::NotifyArguments;

namespace {

// Owns one reference to a parsed GVariant. A new variant starts with a floating reference, which
// the constructor sinks and the destructor releases. Keep it a local that is not copied, since a
// copy would hold the same pointer without a reference of its own.
struct Hints {
	// GLib treats the text as a format string and ends the program if it does not parse. An empty
	// dictionary has to be written "@a{sv} {}", because its type cannot be inferred from its
	// contents.
	explicit Hints(const char* text)
	    : fValue(g_variant_ref_sink(g_variant_new_parsed(text)))
	{
	}
	~Hints() { g_variant_unref(fValue); }
	GVariant* fValue;
};

std::string IconPath()
{
	return kit::test::PrivateRoot() + "/theme-icon.png";
}

std::string ImagePath()
{
	return kit::test::PrivateRoot() + "/picture.png";
}

// Each test names "known-icon" or "org.example.Mail" to make a lookup succeed; any other name
// gives nullopt, which drives the builder to its next choice.
notifyd::NoticeLookups Lookups()
{
	notifyd::NoticeLookups lookups;
	lookups.iconFile = [](const std::string& name) -> std::optional<std::string> {
		if (name == "known-icon")
			return IconPath();
		return std::nullopt;
	};
	lookups.desktopEntryName = [](const std::string& id) -> std::optional<std::string> {
		if (id == "org.example.Mail")
			return std::string("Mail Reader");
		return std::nullopt;
	};
	return lookups;
}

// Builds a notice from the parts a test varies and fixes the rest. The defaults ask for no
// particular time-out (-1) and name no icon.
BMessage Build(const char* hintText, int32 timeout = -1, const char* appName = "app",
               const char* appIcon = "")
{
	Hints hints(hintText);
	NotifyArguments arguments;
	arguments.appName = appName;
	arguments.appIcon = appIcon;
	arguments.summary = "Summary";
	arguments.body = "Body";
	// Only borrowed: the Hints object above must live until NoticeFor has returned.
	arguments.hints = hints.fValue;
	arguments.expireTimeout = timeout;
	return notifyd::NoticeFor(arguments, "freedesktop:7", "application/x-vnd.test", Lookups());
}

// Puts both files in place before each test, as the icon tests expect paths to existing files.
// Their contents are not pictures, so those tests hold only while a file is accepted without being
// decoded.
class NoticeBuilder : public testing::Test {
protected:
	void SetUp() override
	{
		// The temporary stream is closed at the end of the statement, so the file is complete
		// before the test body runs.
		std::ofstream(IconPath()) << "icon";
		std::ofstream(ImagePath()) << "image";
	}
};

TEST_F(NoticeBuilder, CarriesTheTextsTheIdentifierAndTheLeaveTarget)
{
	Hints hints("@a{sv} {}");
	NotifyArguments arguments;
	arguments.appName = "Mailer";
	arguments.summary = "New <b>mail</b>";
	arguments.body = "From <b>Ann</b> &amp; Bob";
	arguments.hints = hints.fValue;
	// The lookups are left empty here: the application name is given and no icon is named, so
	// nothing has to be looked up.
	BMessage notice = notifyd::NoticeFor(arguments, "freedesktop:3", "application/x-vnd.b", {});
	EXPECT_EQ(notice.what, kNotificationMessage);
	EXPECT_STREQ(notice.GetString(kAppField, ""), "Mailer");
	// The summary is plain text by the interface's rules: shown as it is.
	EXPECT_STREQ(notice.GetString(kTitleField, ""), "New <b>mail</b>");
	EXPECT_STREQ(notice.GetString(kContentField, ""), "From Ann & Bob");
	EXPECT_STREQ(notice.GetString(kMessageIDField, ""), "freedesktop:3");
	EXPECT_STREQ(notice.GetString(kLeaveTargetField, ""), "application/x-vnd.b");
	EXPECT_FALSE(notice.HasMessage(kIconField));
	EXPECT_FALSE(notice.HasRef(kIconRefField));
}

TEST_F(NoticeBuilder, AppNameFallsBackToTheDesktopEntryThenNotification)
{
	EXPECT_STREQ(Build("{'desktop-entry': <'org.example.Mail'>}", -1, "")
	                     .GetString(kAppField, ""),
	             "Mail Reader");
	// The lookup knows the identifier only without its ".desktop" ending, so the ending has to be
	// removed before the lookup is asked.
	EXPECT_STREQ(Build("{'desktop-entry': <'org.example.Mail.desktop'>}", -1, "")
	                     .GetString(kAppField, ""),
	             "Mail Reader");
	EXPECT_STREQ(Build("{'desktop-entry': <'unknown'>}", -1, "").GetString(kAppField, ""),
	             "Notification");
	EXPECT_STREQ(Build("@a{sv} {}", -1, "").GetString(kAppField, ""), "Notification");
	// A name given in the call wins even though the desktop entry would be found.
	EXPECT_STREQ(Build("{'desktop-entry': <'org.example.Mail'>}", -1, "Given")
	                     .GetString(kAppField, ""),
	             "Given");
}

struct TypeCase {
	const char* name;
	const char* hints;
	// In milliseconds, while the "timeout" field expected below is in seconds.
	int32 expireTimeout;
	int8 type;
	float progress;   // -1: no "progress" field
	int32 timeout;    // -1: no "timeout" field
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
	*os << c.name;
}

class NoticeTypeAndTimeout : public testing::TestWithParam<TypeCase> {};

TEST_P(NoticeTypeAndTimeout, Maps)
{
	const TypeCase& c = GetParam();
	BMessage notice = Build(c.hints, c.expireTimeout);
	int8 type = -1;
	ASSERT_EQ(notice.FindInt8(kTypeField, &type), B_OK);
	EXPECT_EQ(type, c.type);
	// The results of this find and the one for the time-out are not checked: a missing field has
	// to leave the variable at -1, which is how the table writes "no such field".
	float progress = -1.0f;
	notice.FindFloat(kProgressField, &progress);
	EXPECT_FLOAT_EQ(progress, c.progress);
	int32 timeout = -1;
	notice.FindInt32(kTimeoutField, &timeout);
	EXPECT_EQ(timeout, c.timeout);
}

// "value" decides the type before urgency does, but critical urgency still sets the time-out to 0
// when the call leaves it open. A value is clamped to 0..100 and divided by 100, so 250 gives 1.0.
// Milliseconds round up: 1001 becomes 2, and 2147483647 becomes 2147484, a case where adding 999
// in 32 bits before dividing would overflow.
INSTANTIATE_TEST_SUITE_P(
        Cases, NoticeTypeAndTimeout,
        testing::Values(
                TypeCase{"NoHintsIsNormal", "@a{sv} {}", -1, Important, -1, -1},
                TypeCase{"Low", "{'urgency': <byte 0>}", -1, Information, -1, -1},
                TypeCase{"Normal", "{'urgency': <byte 1>}", -1, Important, -1, -1},
                TypeCase{"CriticalNeverExpiresByDefault", "{'urgency': <byte 2>}", -1, Error, -1,
                         0},
                TypeCase{"CriticalWithAPositiveTimeout", "{'urgency': <byte 2>}", 4000, Error, -1,
                         4},
                TypeCase{"UrgencyAsInt32", "{'urgency': <int32 0>}", -1, Information, -1, -1},
                TypeCase{"UrgencyOfAWrongTypeIsIgnored", "{'urgency': <'critical'>}", -1,
                         Important, -1, -1},
                TypeCase{"UrgencyOutOfRangeIsNormal", "{'urgency': <byte 9>}", -1, Important, -1,
                         -1},
                TypeCase{"ValueMakesProgress", "{'value': <int32 40>}", -1, Progress, 0.4f, -1},
                TypeCase{"ValueAsUint32", "{'value': <uint32 100>}", -1, Progress, 1.0f, -1},
                TypeCase{"ValueClampedIntoRange", "{'value': <int32 250>}", -1, Progress, 1.0f,
                         -1},
                TypeCase{"NegativeValueIsZero", "{'value': <int32 -5>}", -1, Progress, 0.0f, -1},
                TypeCase{"ValueAsStringIsIgnored", "{'value': <'40'>}", -1, Important, -1, -1},
                TypeCase{"CriticalProgressStillNeverExpires",
                         "{'urgency': <byte 2>, 'value': <int32 10>}", -1, Progress, 0.1f, 0},
                TypeCase{"ZeroTimeoutIsNever", "@a{sv} {}", 0, Important, -1, 0},
                TypeCase{"MillisecondsRoundUp", "@a{sv} {}", 1001, Important, -1, 2},
                TypeCase{"OneMillisecondIsOneSecond", "@a{sv} {}", 1, Important, -1, 1},
                TypeCase{"WholeSeconds", "@a{sv} {}", 3000, Important, -1, 3},
                TypeCase{"LargestTimeout", "@a{sv} {}", 2147483647, Important, -1, 2147484},
                TypeCase{"OtherNegativeTimeoutIsTheDefault", "@a{sv} {}", -7, Important, -1, -1}),
        [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

// Which source gives the icon: "image" (an archived bitmap), a file path,
// or "" (none).
std::string IconOf(const BMessage& notice)
{
	if (notice.HasMessage(kIconField))
		return "image";
	entry_ref ref;
	if (notice.FindRef(kIconRefField, &ref) != B_OK)
		return "";
	// An EXPECT, because an ASSERT returns without a value and cannot be used in a function that
	// returns a string.
	EXPECT_EQ(notice.GetInt32(kIconTypeField, -1), kIconFromImageFile);
	return BPath(&ref).Path();
}

// The fields are width, height, bytes per row, alpha flag, bits per sample, channels and the pixel
// bytes. One pixel of four channels needs exactly the 4 bytes given; the bad image below claims
// two rows of 8.
const char* const kImage = "<(1, 1, 4, true, 8, 4, [byte 1, 2, 3, 4])>";
const char* const kBadImage = "<(2, 2, 8, true, 8, 4, [byte 1, 2, 3, 4])>"; // too few bytes

// The order under test is image data, image path, app_icon, then icon_data. Several rows also give
// a usable source of lower rank, so a wrong order shows up as a different result.
TEST_F(NoticeBuilder, IconSourcesInTheirOrderAndUnreadableOnesSkipped)
{
	const std::string image = ImagePath();
	const std::string icon = IconPath();
	const std::string uri = "file://" + image;
	// Holds strings and not pointers, since the rows are put together at run time from the private
	// root's path.
	struct Case {
		std::string hints;
		std::string appIcon;
		std::string expected;
	} cases[] = {
	        {std::string("{'image-data': ") + kImage + ", 'image-path': <'" + image + "'>}",
	         "known-icon", "image"},
	        {std::string("{'image_data': ") + kImage + "}", "", "image"},
	        {std::string("{'icon_data': ") + kImage + "}", "", "image"},
	        {"{'image-path': <'" + image + "'>}", "known-icon", image},
	        {"{'image_path': <'" + uri + "'>}", "", image},
	        {"{'image-path': <'known-icon'>}", "", icon},
	        {"@a{sv} {}", image, image},
	        {"@a{sv} {}", uri, image},
	        {"@a{sv} {}", "known-icon", icon},
	        // app_icon comes before the old icon_data.
	        {std::string("{'icon_data': ") + kImage + "}", "known-icon", icon},
	        // A lying image, a missing file, an unknown name: the next source.
	        {std::string("{'image-data': ") + kBadImage + "}", "known-icon", icon},
	        {"{'image-path': <'/no/such/file.png'>}", "known-icon", icon},
	        {"{'image-path': <'unknown-icon'>}", image, image},
	        // Wrong types, relative paths, a directory: no icon at all.
	        {"{'image-data': <'not an image'>, 'image-path': <int32 4>}", "", ""},
	        {"@a{sv} {}", "relative/path.png", ""},
	        {"@a{sv} {}", kit::test::PrivateRoot(), ""},
	        {"@a{sv} {}", "file:///no/such.png", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.hints + " / " + c.appIcon);
		EXPECT_EQ(IconOf(Build(c.hints.c_str(), -1, "app", c.appIcon.c_str())), c.expected);
	}
}

TEST_F(NoticeBuilder, ImageDataBecomesTheBitmapItDescribes)
{
	// Two pixels of three channels fill 6 of the row's 8 bytes; the two 9s are padding and must
	// not reach the bitmap. The samples come in the order red, green, blue.
	BMessage notice = Build("{'image-data': <(2, 1, 8, false, 8, 3, [byte 255, 0, 0, 0, 0, "
	                        "255, 9, 9])>}");
	BMessage archive;
	ASSERT_EQ(notice.FindMessage(kIconField, &archive), B_OK);
	BBitmap bitmap(&archive);
	ASSERT_TRUE(bitmap.IsValid());
	// Bounds are inclusive, so an image 2 wide and 1 high ends at (1, 0).
	EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, 1, 0));
	const rgb_color red = bitmap.PixelAt(0, 0);
	const rgb_color blue = bitmap.PixelAt(1, 0);
	EXPECT_EQ(red.red, 255);
	EXPECT_EQ(red.green, 0);
	// The data has no alpha channel, so the pixel must come out opaque.
	EXPECT_EQ(red.alpha, 255);
	EXPECT_EQ(blue.blue, 255);
	EXPECT_EQ(blue.red, 0);
}

TEST_F(NoticeBuilder, LongTextsAreCut)
{
	Hints hints("@a{sv} {}");
	NotifyArguments arguments;
	arguments.summary = std::string(100'000, 's');
	arguments.body = std::string(10 * 1024 * 1024, 'b');
	arguments.hints = hints.fValue;
	BMessage notice = notifyd::NoticeFor(arguments, "freedesktop:1", "", {});
	EXPECT_LE(strlen(notice.GetString(kTitleField, "")), notifyd::kMaxSummaryBytes);
	EXPECT_LE(strlen(notice.GetString(kContentField, "")), notifyd::kMaxBodyBytes);
	// The lower bound shows that the body was cut near its limit and not dropped; 8 bytes leave
	// room for the mark and for backing up to a character boundary.
	EXPECT_GT(strlen(notice.GetString(kContentField, "")), notifyd::kMaxBodyBytes - 8);
	// An empty leave target leaves the field out altogether.
	EXPECT_FALSE(notice.HasString(kLeaveTargetField));
}

// The list alternates key and label, so only the entries at even positions count: "default" is at
// position 2 in the first list and at position 1 in the second.
TEST(DefaultAction, FoundOnlyAmongTheKeys)
{
	EXPECT_TRUE(notifyd::HasDefaultAction({"reply", "Reply", "default", "Open"}));
	EXPECT_FALSE(notifyd::HasDefaultAction({"open", "default"})); // a label, not a key
	EXPECT_FALSE(notifyd::HasDefaultAction({}));
}

} // namespace

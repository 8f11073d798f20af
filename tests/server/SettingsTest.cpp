// The settings file: created with exactly its four attributes on a first
// start, repaired when an attribute is missing, read as it is (zero-length
// and 2-byte values), values of the wrong type, size or range repaired,
// watched live (also once the file is deleted or replaced), and the alert when
// it cannot be watched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <Node.h>
#include <fs_attr.h>

#include "InfoApp.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "Settings.h"
#include "TestEnvironment.h"

using namespace Bellwether;

namespace {

// Checks the settings file against the running server from both sides: the attributes on disk and
// the values the window holds. An Attribute is a type code with raw bytes, so a value can be
// stored with a type or size that does not fit it, and whole files compare as maps. Tests prepare
// the file or its folder, start a ServerHarness, then compare ReadAttributes with the expected map
// and Current with the expected Values. Changes made while the server runs arrive later, so those
// tests poll with WaitUntil. The alert tests read what the server writes to stderr instead.
struct Attribute {
	type_code type;
	std::string bytes;
	bool operator==(const Attribute&) const = default;
};

// The node is opened by path on each call, so after a deletion or a rename the result describes
// the file that has the name now. An attribute whose info cannot be read is left out of the map.
std::map<std::string, Attribute> ReadAttributes(const std::string& path)
{
	std::map<std::string, Attribute> attributes;
	BNode node(path.c_str());
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK) {
		attr_info info;
		if (node.GetAttrInfo(name, &info) != B_OK)
			continue;
		// The buffer takes its size from the attribute itself, so a zero-length value gives an
		// empty string, and a value of unexpected size keeps the bytes it has.
		std::string bytes(static_cast<size_t>(info.size), '\0');
		node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size());
		attributes[name] = {info.type, bytes};
	}
	return attributes;
}

// Copies the value's bytes as they lie in memory. T decides the size, not the type code: int16(16)
// gives two bytes, while a bare 16 would give four. The table of bad values uses this to store
// four bytes under B_INT16_TYPE.
template <typename T> Attribute Value(type_code type, T value)
{
	return {type, std::string(reinterpret_cast<const char*>(&value), sizeof(value))};
}

// Serves both as the file that tests write before a start and as the result they expect after a
// repair, so it has to agree with the server's own defaults in type, size and value.
std::map<std::string, Attribute> Defaults()
{
	return {{"windowWidth", Value(B_FLOAT_TYPE, 300.0f)},
	        {"iconSize", Value(B_INT16_TYPE, int16(16))},
	        {"displayTime", Value(B_INT32_TYPE, int32(10))},
	        {"titlePosition", Value(B_INT16_TYPE, int16(0))}};
}

struct Values {
	float width;
	int16 iconSize;
	int32 displayTime;
	int32 layout;
};

Values Current(bwtest::ServerHarness& server)
{
	// Zeroed first, because Locked returns without running the body when the window cannot be
	// locked. The four values are read under one lock, so they belong to the same moment.
	Values values{};
	server.Locked([&] {
		InfoWindow* window = server.Window();
		values = {window->ViewWidth(), window->IconSize(), window->DisplayTime(), window->Layout()};
	});
	return values;
}

TEST(ServerSettings, FirstStartCreatesTheFileWithExactlyTheFourDefaults)
{
	bwtest::ServerHarness server;
	struct stat st;
	ASSERT_EQ(stat(bwtest::SettingsPath().c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	// The settings live in the file's attributes; its data stays empty.
	EXPECT_EQ(st.st_size, 0);
	EXPECT_EQ(ReadAttributes(bwtest::SettingsPath()), Defaults());
	Values values = Current(server);
	EXPECT_EQ(values.width, 300.0f);
	EXPECT_EQ(values.iconSize, 16);
	EXPECT_EQ(values.displayTime, 10);
	EXPECT_EQ(values.layout, 0);
}

// Each case prepares the file before the server starts, then checks the
// values the window holds and the attributes the file ends with.
struct FileCase {
	const char* name;
	// Runs on a file that already holds the four defaults, before the server starts, so a case
	// states just what differs.
	std::function<void(BNode&)> prepare;
	Values expected;
	// The attributes expected once the server has started, which shows whether a value was
	// repaired or left alone.
	std::map<std::string, Attribute> file;
};

// GoogleTest picks this up to print a parameter, so a failure shows the case name instead of a
// dump of the object's bytes.
void PrintTo(const FileCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerSettingsFile : public testing::TestWithParam<FileCase> {};

TEST_P(ServerSettingsFile, ReadsAndRepairs)
{
	const FileCase& c = GetParam();
	{
		// The file as a first start leaves it, then changed by the case.
		std::filesystem::create_directories(
		        std::filesystem::path(bwtest::SettingsPath()).parent_path());
		// Creates the file, or empties the data of one already there; BNode needs an existing file
		// to attach attributes to.
		std::ofstream(bwtest::SettingsPath()).close();
		BNode node(bwtest::SettingsPath().c_str());
		for (auto& [name, value] : Defaults())
			node.WriteAttr(name.c_str(), value.type, 0, value.bytes.data(), value.bytes.size());
		c.prepare(node);
	}
	bwtest::ServerHarness server;
	Values values = Current(server);
	EXPECT_EQ(values.width, c.expected.width);
	EXPECT_EQ(values.iconSize, c.expected.iconSize);
	EXPECT_EQ(values.displayTime, c.expected.displayTime);
	EXPECT_EQ(values.layout, c.expected.layout);
	EXPECT_EQ(ReadAttributes(bwtest::SettingsPath()), c.file);
}

// The name is meant to be one of the four defaults: its entry is then replaced and the map still
// has four. Another name would add a fifth, and the exact comparison with the file would expect
// it.
std::map<std::string, Attribute> DefaultsWith(const char* name, Attribute value)
{
	auto attributes = Defaults();
	attributes[name] = value;
	return attributes;
}

INSTANTIATE_TEST_SUITE_P(
        Cases, ServerSettingsFile,
        testing::Values(FileCase{"RemovedAttributeComesBack",
                                 [](BNode& n) { n.RemoveAttr("displayTime"); },
                                 {300, 16, 10, 0},
                                 Defaults()},
                        FileCase{"AllRemovedAllComeBack",
                                 [](BNode& n) {
	                                 for (const char* name : {"windowWidth", "iconSize",
	                                                          "displayTime", "titlePosition"})
		                                 n.RemoveAttr(name);
                                 },
                                 {300, 16, 10, 0},
                                 Defaults()},
                        FileCase{"ValuesAreRead",
                                 [](BNode& n) {
	                                 // None of these equals its default (300, 16, 10, 0), so a
	                                 // value that was not read shows up in the comparison. The
	                                 // byte counts passed below must match the sizes of these
	                                 // variables.
	                                 float width = 400;
	                                 int16 icon = 32;
	                                 int32 time = 3;
	                                 int16 layout = 1;
	                                 n.WriteAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4);
	                                 n.WriteAttr("iconSize", B_INT16_TYPE, 0, &icon, 2);
	                                 n.WriteAttr("displayTime", B_INT32_TYPE, 0, &time, 4);
	                                 n.WriteAttr("titlePosition", B_INT16_TYPE, 0, &layout, 2);
                                 },
                                 {400, 32, 3, 1},
                                 {{"windowWidth", Value(B_FLOAT_TYPE, 400.0f)},
                                  {"iconSize", Value(B_INT16_TYPE, int16(32))},
                                  {"displayTime", Value(B_INT32_TYPE, int32(3))},
                                  {"titlePosition", Value(B_INT16_TYPE, int16(1))}}},
                        FileCase{"ZeroLengthKeepsTheDefaultAndIsNotRewritten",
                                 [](BNode& n) { n.WriteAttr("iconSize", B_INT16_TYPE, 0, "", 0); },
                                 {300, 16, 10, 0},
                                 DefaultsWith("iconSize", {B_INT16_TYPE, ""})},
                        FileCase{"TitlePositionInTwoBytesHoldingOne",
                                 [](BNode& n) {
	                                 // The attribute has two bytes although Values keeps the
	                                 // layout as an int32. The expected layout is 1, and the file
	                                 // keeps the two bytes as written.
	                                 int16 value = 1;
	                                 n.WriteAttr("titlePosition", B_INT16_TYPE, 0, &value, 2);
                                 },
                                 {300, 16, 10, 1},
                                 DefaultsWith("titlePosition", Value(B_INT16_TYPE, int16(1)))}),
        [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// A value the server must not take: of the wrong type, the wrong size or
// out of range. It is repaired like a missing attribute, whether the file
// held it at start or it was written while the server runs.
struct BadValue {
	const char* name;
	const char* attribute;
	Attribute value;
};

void PrintTo(const BadValue& c, std::ostream* os)
{
	*os << c.name;
}

class ServerSettingsBadValue : public testing::TestWithParam<BadValue> {};

// Writes the bytes as given, with no check that they suit the type, which is what lets the bad
// values reach the file.
void Write(BNode& node, const char* name, const Attribute& value)
{
	node.WriteAttr(name, value.type, 0, value.bytes.data(), value.bytes.size());
}

void ExpectDefaults(const Values& values)
{
	EXPECT_EQ(values.width, 300.0f);
	EXPECT_EQ(values.iconSize, 16);
	EXPECT_EQ(values.displayTime, 10);
	EXPECT_EQ(values.layout, 0);
}

TEST_P(ServerSettingsBadValue, GetsTheDefaultWrittenBack)
{
	const BadValue& c = GetParam();
	std::filesystem::create_directories(std::filesystem::path(bwtest::SettingsPath()).parent_path());
	std::ofstream(bwtest::SettingsPath()).close();
	BNode node(bwtest::SettingsPath().c_str());
	for (auto& [name, value] : Defaults())
		Write(node, name.c_str(), value);
	// Replaces one of the defaults just written; the other three stay valid, so a repair can be
	// traced to this one value.
	Write(node, c.attribute, c.value);

	bwtest::ServerHarness server;
	ExpectDefaults(Current(server));
	EXPECT_EQ(ReadAttributes(bwtest::SettingsPath()), Defaults());
	// The icon size is also asked of the application by message, since that answer takes another
	// path than reading the window under its lock. Starting from 0 makes a missing field fail the
	// comparison with 16.
	BMessage reply = server.SendToApp(BMessage(kGetIconSize));
	int16 answered = 0;
	EXPECT_EQ(reply.FindInt16(kIconSizeField, &answered), B_OK);
	EXPECT_EQ(answered, 16);

	// The same value written while the server runs.
	Write(node, c.attribute, c.value);
	// The bad value is on disk before the polling starts, so the file can equal the defaults again
	// only once something has written the default back.
	EXPECT_TRUE(bwtest::WaitUntil(
	        [&] { return ReadAttributes(bwtest::SettingsPath()) == Defaults(); }));
	ExpectDefaults(Current(server));
}

// Some rows differ from a good value in one respect alone. WidthAsInt32 holds 300 and
// DisplayTimeAsInt16 holds 10, the default numbers under the wrong type, so the window's values
// could look right and it is the file comparison that shows the repair. IconSizeInFourBytes has
// the right type code and a usable number, 32, but four bytes instead of two.
INSTANTIATE_TEST_SUITE_P(
        Cases, ServerSettingsBadValue,
        testing::Values(
                BadValue{"IconSizeNegative", "iconSize", Value(B_INT16_TYPE, int16(-5))},
                BadValue{"IconSizeLowest", "iconSize", Value(B_INT16_TYPE, int16(-32768))},
                BadValue{"IconSizeZero", "iconSize", Value(B_INT16_TYPE, int16(0))},
                BadValue{"IconSizeHighest", "iconSize", Value(B_INT16_TYPE, int16(32767))},
                BadValue{"IconSizeAsInt32", "iconSize", Value(B_INT32_TYPE, int32(1'000'000'000))},
                BadValue{"IconSizeInFourBytes", "iconSize", Value(B_INT16_TYPE, int32(32))},
                BadValue{"WidthNaN", "windowWidth", Value(B_FLOAT_TYPE, std::nanf(""))},
                BadValue{"WidthInfinite", "windowWidth", Value(B_FLOAT_TYPE, HUGE_VALF)},
                BadValue{"WidthMinusInfinite", "windowWidth", Value(B_FLOAT_TYPE, -HUGE_VALF)},
                BadValue{"WidthNegative", "windowWidth", Value(B_FLOAT_TYPE, -1.0f)},
                BadValue{"WidthZero", "windowWidth", Value(B_FLOAT_TYPE, 0.0f)},
                BadValue{"WidthHuge", "windowWidth", Value(B_FLOAT_TYPE, 1e30f)},
                BadValue{"WidthAsInt32", "windowWidth", Value(B_INT32_TYPE, int32(300))},
                BadValue{"DisplayTimeNegative", "displayTime", Value(B_INT32_TYPE, int32(-1))},
                BadValue{"DisplayTimeZero", "displayTime", Value(B_INT32_TYPE, int32(0))},
                BadValue{"DisplayTimeHighest", "displayTime", Value(B_INT32_TYPE, INT32_MAX)},
                BadValue{"DisplayTimeAsInt16", "displayTime", Value(B_INT16_TYPE, int16(10))},
                BadValue{"TitlePositionSeven", "titlePosition", Value(B_INT16_TYPE, int16(7))},
                BadValue{"TitlePositionAllOnes", "titlePosition", Value(B_INT16_TYPE, int16(-1))},
                BadValue{"TitlePositionAsInt32", "titlePosition", Value(B_INT32_TYPE, int32(1))}),
        [](const testing::TestParamInfo<BadValue>& info) { return info.param.name; });

// The settings file deleted, or replaced by another renamed over it, while
// the server runs: the server reads the file that is there now and follows
// its changes.
enum class Replacement { kDeleted, kRenamedOver };

class ServerSettingsReplaced : public testing::TestWithParam<Replacement> {};

TEST_P(ServerSettingsReplaced, TheNewFileIsReadAndWatched)
{
	bwtest::ServerHarness server;
	const std::string path = bwtest::SettingsPath();
	if (GetParam() == Replacement::kDeleted) {
		ASSERT_EQ(unlink(path.c_str()), 0);
		// It comes back with the defaults.
		ASSERT_TRUE(bwtest::WaitUntil([&] { return ReadAttributes(path) == Defaults(); }));
	} else {
		// The new file sits in the same folder, so the rename stays within one file system and
		// replaces the old file in a single step. Its attributes are written before that, so the
		// server does not meet a half-filled file under the watched name.
		const std::string other = path + ".new";
		std::ofstream(other).close();
		BNode node(other.c_str());
		for (auto& [name, value] : Defaults())
			Write(node, name.c_str(), value);
		// 24 is neither the default 16 nor the 48 written later, so each of the two waits proves
		// its own step.
		Write(node, "iconSize", Value(B_INT16_TYPE, int16(24)));
		ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
		ASSERT_TRUE(bwtest::WaitUntil([&] { return Current(server).iconSize == 24; }));
	}
	// Opened only after the replacement: a node opened earlier would still refer to the old file,
	// and writing to it would not touch the one now at this path.
	BNode node(path.c_str());
	// This second change shows that the new file is followed, not merely read once.
	Write(node, "iconSize", Value(B_INT16_TYPE, int16(48)));
	EXPECT_TRUE(bwtest::WaitUntil([&] { return Current(server).iconSize == 48; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerSettingsReplaced,
                         testing::Values(Replacement::kDeleted, Replacement::kRenamedOver),
                         [](const testing::TestParamInfo<Replacement>& info) {
	                         // The name becomes part of the test's name, where GoogleTest accepts
	                         // letters, digits and underscores.
	                         return std::string(info.param == Replacement::kDeleted ? "Deleted"
	                                                                                : "RenamedOver");
                         });

TEST(ServerSettingsLive, ChangesAndRemovalsReachTheRunningServer)
{
	bwtest::ServerHarness server;
	BNode node(bwtest::SettingsPath().c_str());
	const int16 size = 32;
	// WriteAttr returns the number of bytes written, so 2 means the whole int16 was stored.
	ASSERT_EQ(node.WriteAttr(kIconName, B_INT16_TYPE, 0, &size, 2), 2);
	EXPECT_TRUE(bwtest::WaitUntil([&] { return Current(server).iconSize == 32; }));

	// 'bwGS' answers with the new value.
	BMessage reply = server.SendToApp(BMessage(kGetIconSize));
	int16 answered = 0;
	EXPECT_EQ(reply.FindInt16(kIconSizeField, &answered), B_OK);
	EXPECT_EQ(answered, 32);

	// A removed attribute falls back to its default and is written back.
	const int32 time = 4;
	node.WriteAttr(kTimeoutName, B_INT32_TYPE, 0, &time, 4);
	// The wait for 4 has to come before the removal. The default is 10 already, so without it the
	// next wait could succeed on the old value before the server had noticed anything.
	EXPECT_TRUE(bwtest::WaitUntil([&] { return Current(server).displayTime == 4; }));
	node.RemoveAttr(kTimeoutName);
	EXPECT_TRUE(bwtest::WaitUntil([&] {
		// The window's value and the rewritten attribute need not appear at the same moment, so
		// one poll asks for both.
		return Current(server).displayTime == 10 &&
		       ReadAttributes(bwtest::SettingsPath()).count("displayTime") == 1;
	}));
}

TEST(ServerSettingsLive, IconSizeAnswerIsNeverAHalfDoneReload)
{
	// Reloads flip the icon size between 24 and 32 while the application
	// answers 'bwGS'; no answer may be the default (16) a reload starts from.
	bwtest::ServerHarness server;
	BNode node(bwtest::SettingsPath().c_str());
	const int16 first = 32;
	node.WriteAttr(kIconName, B_INT16_TYPE, 0, &first, 2);
	// The writer starts after 32 has arrived; otherwise the 16 the server starts with could be
	// counted as a wrong answer.
	ASSERT_TRUE(bwtest::WaitUntil([&] { return Current(server).iconSize == 32; }));

	std::atomic<bool> done{false};
	std::thread writer([&] {
		for (int i = 0; i < 300; i++) {
			// Even rounds write 24 and odd ones 32. The file holds 32 beforehand, so each of the
			// 300 writes changes the value, and the last, i = 299, leaves 32.
			const int16 size = i % 2 ? 32 : 24;
			node.WriteAttr(kIconName, B_INT16_TYPE, 0, &size, 2);
		}
		done = true;
	});
	int wrong = 0;
	// Keeps asking while the writer runs, and at least 100 times even if the writer finishes
	// early.
	for (int asked = 0; !done || asked < 100; asked++) {
		BMessage reply = server.SendToApp(BMessage(kGetIconSize));
		int16 size = 0;
		reply.FindInt16(kIconSizeField, &size);
		// An answer without the field leaves size at 0 and so counts as wrong too.
		if (size != 24 && size != 32)
			wrong++;
	}
	writer.join();
	EXPECT_EQ(wrong, 0);
}

TEST(ServerSettingsAlert, DarnWhenTheFileCannotBeWatched)
{
	// A file where the folder "Bellwether" belongs: nothing can be created
	// or watched, and the server runs on with the defaults.
	const std::string orrery = std::string(getenv("XDG_CONFIG_HOME")) + "/Orrery";
	mkdir(orrery.c_str(), 0700);
	std::ofstream(orrery + "/Bellwether") << "not a folder";

	// The capture must begin before the harness is built, since the alert is expected during the
	// start. It ends as soon as the constructor returns, so the text has to be written by then.
	testing::internal::CaptureStderr();
	bwtest::ServerHarness server;
	const std::string output = testing::internal::GetCapturedStderr();
	// The two spaces before "monitor" are part of the text that is searched for.
	EXPECT_NE(output.find("Couldn't start settings  monitor. Live settings changes disabled."),
	          std::string::npos)
	        << output;
	EXPECT_NE(output.find("Darn."), std::string::npos) << output;
	EXPECT_EQ(Current(server).iconSize, 16);
	// The start went on in spite of the alert: the server still takes a notice and answers it with
	// B_REPLY.
	BMessage reply = server.SendToApp(bwtest::Notice("Still works"));
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
}

} // namespace

namespace {

TEST(ServerSettingsAlert, CarpAndQuitWithoutASettingsDirectory)
{
	// The settings directory cannot be made: its parent is a file.
	const std::string file = kit::test::PrivateRoot() + "/not-a-folder";
	std::ofstream(file) << "a file";
	// Must be set before the server starts. The path leads through a regular file, so no directory
	// can be created below it.
	setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);

	testing::internal::CaptureStderr();
	bwtest::ServerHarness server;
	// Nothing has asked the server to quit, so Run must return by itself, within the default ten
	// seconds. Waiting before the capture ends also takes in what was written up to that return.
	// The harness destructor then finds the server gone and just joins the thread.
	EXPECT_TRUE(server.WaitForExit());
	const std::string output = testing::internal::GetCapturedStderr();
	EXPECT_NE(output.find("Couldn't find the settings  directory. This is very bad."),
	          std::string::npos)
	        << output;
	EXPECT_NE(output.find("Carp!"), std::string::npos) << output;
}

} // namespace

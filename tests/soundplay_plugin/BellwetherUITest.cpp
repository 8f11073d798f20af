// The plug-in's entry points as the player sees them: the descriptor list,
// the descriptor, the operation table, and show and hide in every order.
#include <gtest/gtest.h>

#include <cstring>

#include "BellwetherUI.h"
#include "PluginHarness.h"

using sptest::PluginTest;

TEST(PluginEntryPoints, ListHoldsTheOneDescriptorInItsOrder)
{
	plugin_descriptor** list = get_plugin_list();
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list[0], &plugin);
	EXPECT_EQ(list[1], nullptr);

	// Word by word, as the player reads it.
	const uintptr_t* words = reinterpret_cast<const uintptr_t*>(list[0]);
	EXPECT_EQ(words[0], uintptr_t('desc'));
	EXPECT_EQ(words[1], 3u);
	EXPECT_STREQ(reinterpret_cast<const char*>(words[2]), "sp-bw");
	EXPECT_EQ(reinterpret_cast<const char*>(words[2]), PLUGINID);
	EXPECT_EQ(words[3], 1u);
	EXPECT_EQ(words[4], 16u);
	EXPECT_STREQ(reinterpret_cast<const char*>(words[5]), "Bellwether gateway");
	const char* about = reinterpret_cast<const char*>(words[6]);
	ASSERT_NE(about, nullptr);
	ASSERT_GT(strlen(about), 1u);
	EXPECT_EQ(about[strlen(about) - 1], '\n');
	EXPECT_EQ(strchr(about, '\n'), about + strlen(about) - 1) << "one credit line";
	EXPECT_EQ(words[7], 0u);
	EXPECT_EQ(words[8], 0u);
	EXPECT_EQ(words[9], reinterpret_cast<uintptr_t>(&getplugin));
	EXPECT_EQ(words[10], reinterpret_cast<uintptr_t>(&destroyplugin));
}

TEST_F(PluginTest, CreateReturnsTheInterfaceOperations)
{
	WithPlugin([&] {
		ASSERT_EQ(fOps, &plugin_ops);
		const uintptr_t* words = reinterpret_cast<const uintptr_t*>(fOps);
		EXPECT_EQ(words[0], uintptr_t('face'));
		EXPECT_EQ(words[1], 4u);
		EXPECT_EQ(words[2], reinterpret_cast<uintptr_t>(&show));
		EXPECT_EQ(words[3], reinterpret_cast<uintptr_t>(&hide));
		EXPECT_EQ(words[4], reinterpret_cast<uintptr_t>(&setconfig));
		EXPECT_EQ(words[5], reinterpret_cast<uintptr_t>(&getconfig));

		// No settings: getconfig leaves the message as it was.
		BMessage config('cnfg');
		config.AddString("kept", "yes");
		fOps->SetConfig(fData, &config);
		fOps->GetConfig(fData, &config);
		EXPECT_EQ(config.what, uint32('cnfg'));
		EXPECT_STREQ(config.GetString("kept", ""), "yes");
		EXPECT_EQ(config.CountNames(B_ANY_TYPE), 1);
	});
}

TEST_F(PluginTest, HideBeforeShowAndRepeatedShowOrHideChangeNothing)
{
	fPlaylist->SetItem("song", 200.0, 10.0);
	WithPlugin([&] {
		fOps->Hide(fData);
		Advance(10'000'000);  // hidden: no ticks at all
		EXPECT_TRUE(fPlaylist->calls.empty());

		EXPECT_EQ(fOps->Show(fData), B_OK);
		Advance(1'000'000);
		EXPECT_EQ(fOps->Show(fData), B_OK);  // the running ticks go on, not restarted
		Advance(1'000'000);
		ASSERT_TRUE(fServer.WaitFor(1));
		Advance(2'000'000);
		ASSERT_TRUE(fServer.WaitFor(2));
		EXPECT_EQ(fServer.Notices().size(), 2u) << "two starts made one runner";

		fOps->Hide(fData);
		fOps->Hide(fData);
		Advance(10'000'000);

		// Shown again: the first tick two seconds after the start.
		fOps->Show(fData);
		Advance(1'999'999);
		fPlaylist->position = 99.0;
		Advance(1);
		ASSERT_TRUE(fServer.WaitFor(3));
		std::vector<BMessage> notices = fServer.Notices();
		ASSERT_EQ(notices.size(), 3u);
		EXPECT_NE(std::string(notices[2].GetString("content", "")).find("1:39 / 3:20"),
			std::string::npos);
	});
}

TEST_F(PluginTest, DestroyStopsTheTicksAndReleasesThePlaylist)
{
	fPlaylist->SetItem("song", 200.0, 10.0);
	WithPlugin([&] {
		fOps->Show(fData);
		Tick();
		ASSERT_TRUE(fServer.WaitFor(1));
		// The player moves on to another first playlist; the sender keeps its own.
		fController.ReplaceFirst(new sptest::ScriptedPlaylist(&fAlivePlaylists));
		EXPECT_EQ(fAlivePlaylists, 2);

		Destroy();  // while ticking
		EXPECT_EQ(fAlivePlaylists, 1) << "the sender's reference went with it";
		fClock->Advance(20'000'000);  // a runner that outlived the sender would fire here
		EXPECT_EQ(fServer.Notices().size(), 1u);
	});
}

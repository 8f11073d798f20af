// Which display Display() picks from the backends a program registered and
// KIT_BACKEND: a forced name wins (headless when it names nothing or its
// backend cannot start); otherwise the first registered backend that wants
// to run and starts, else headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "DisplayBackend.h"

namespace {

class NamedDisplay final : public kit::DisplayBackend {
public:
	explicit NamedDisplay(const char* name) : fName(name) {}
	const char* Name() const override { return fName; }
	std::unique_ptr<kit::DisplayWindow> CreateWindow(const kit::DisplayWindowSpec&) override
	{
		return nullptr;
	}
	BRect ScreenFrame() override { return BRect(0, 0, 99, 99); }
	status_t GetDeskbar(BRect*, deskbar_location*) override { return B_ENTRY_NOT_FOUND; }

private:
	const char* fName;
};

bool Yes() { return true; }
bool No() { return false; }

std::unique_ptr<kit::DisplayBackend> CreateBroken(status_t* error)
{
	*error = B_ERROR;
	return nullptr;
}
std::unique_ptr<kit::DisplayBackend> CreateIdle(status_t*)
{
	return std::make_unique<NamedDisplay>("idle");
}
std::unique_ptr<kit::DisplayBackend> CreateEager(status_t*)
{
	return std::make_unique<NamedDisplay>("eager");
}

struct Choice {
	const char* forced; // KIT_BACKEND, or NULL for the automatic choice
	const char* chosen;
};

void PrintTo(const Choice& choice, std::ostream* out)
{
	*out << (choice.forced ? choice.forced : "(unset)") << " -> " << choice.chosen;
}

class DisplayChoiceTest : public testing::TestWithParam<Choice> {
protected:
	void SetUp() override
	{
		// In this order: the automatic choice tries "broken" first.
		kit::RegisterDisplayBackend({"broken", Yes, CreateBroken});
		kit::RegisterDisplayBackend({"idle", No, CreateIdle});
		kit::RegisterDisplayBackend({"eager", Yes, CreateEager});
	}
	void TearDown() override
	{
		setenv("KIT_BACKEND", "headless", 1);
		kit::SetDisplay(nullptr);
	}
};

TEST_P(DisplayChoiceTest, PicksTheDisplay)
{
	if (GetParam().forced)
		setenv("KIT_BACKEND", GetParam().forced, 1);
	else
		unsetenv("KIT_BACKEND");
	kit::SetDisplay(nullptr);
	EXPECT_STREQ(kit::Display().Name(), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Backends, DisplayChoiceTest,
	testing::Values(
		Choice{nullptr, "eager"},      // "broken" fails to start, "idle" does not want to
		Choice{"", "eager"},           // empty is unset
		Choice{"headless", "headless"},
		Choice{"idle", "idle"},        // a forced name starts even what is not wanted
		Choice{"broken", "headless"},  // cannot start: headless, with a message
		Choice{"x11", "headless"}),    // this program registered no x11 display
	[](const testing::TestParamInfo<Choice>& info) {
		std::string name = info.param.forced ? info.param.forced : "unset";
		return (name.empty() ? std::string("empty") : name) + "_gives_" + info.param.chosen;
	});

} // namespace

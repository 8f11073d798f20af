// A click on a notice. A primary click dismisses it; outside the close box
// it first runs the notice's click actions: the roster launches the
// application named by "onClickApp" (or the file "onClickFile" with its
// preferred application) and hands it the refs, the command line and the
// messages the notice carries. Other buttons do nothing.
//
// The roster's calls are synchronous: the window handles no other message
// while an application is located and started.
#include <cstdio>
#include <memory>
#include <vector>

#include <List.h>
#include <Path.h>
#include <Roster.h>
#include <Window.h>

#include "InfoView.h"

using namespace Bellwether;

namespace {

// Builds the launch list in its fixed order (refs, then the command line,
// then the messages) and launches. The list's messages are released when
// the launch has returned.
void RunClickActions(const BMessage& details)
{
	entry_ref application;
	bool located = false;

	const char* signature = NULL;
	const bool hasSignature = details.FindString(kOnClickAppField, &signature) == B_OK;
	if (hasSignature && be_roster->FindApp(signature, &application) == B_OK)
		located = true;

	entry_ref file;
	const bool hasFile = details.FindRef(kOnClickFileField, &file) == B_OK;
	if (hasFile) {
		entry_ref preferred;
		if (be_roster->FindApp(&file, &preferred) == B_OK) {
			printf("File to launch for %s is %s\n", file.name.c_str(), preferred.name.c_str());
			application = preferred;
			located = true;
		}
	}

	std::vector<std::unique_ptr<BMessage>> messages;
	entry_ref ref;
	if (details.FindRef(kOnClickRefField, 0, &ref) == B_OK) {
		auto refs = std::make_unique<BMessage>(B_REFS_RECEIVED);
		for (int32 i = 0; details.FindRef(kOnClickRefField, i, &ref) == B_OK; i++)
			refs->AddRef("refs", &ref);
		messages.push_back(std::move(refs));
	}

	if (located) {
		auto argv = std::make_unique<BMessage>(B_ARGV_RECEIVED);
		BPath path(&application);
		argv->AddString("argv", path.Path() != NULL ? path.Path() : "");
		type_code type;
		int32 count = 0;
		if (details.GetInfo(kOnClickArgvField, &type, &count) != B_OK)
			count = 0;
		argv->AddInt32("argc", count + 1);
		const char* argument;
		for (int32 i = 0; details.FindString(kOnClickArgvField, i, &argument) == B_OK; i++)
			argv->AddString("argv", argument);
		messages.push_back(std::move(argv));
	}

	BMessage carried;
	for (int32 i = 0; details.FindMessage(kOnClickMsgField, i, &carried) == B_OK; i++)
		messages.push_back(std::make_unique<BMessage>(carried));

	BList launchList;
	for (const auto& message : messages)
		launchList.AddItem(message.get());

	if (hasSignature) {
		be_roster->Launch(signature, &launchList);
	} else {
		// Without "onClickFile" the ref is empty and the launch fails.
		if (!hasFile)
			file = entry_ref();
		printf("Launching %s\n", file.name.c_str());
		be_roster->Launch(&file, &launchList);
	}
	fflush(stdout);
}

} // namespace

void InfoView::MouseDown(BPoint where)
{
	int32 buttons = 0;
	BMessage* current = Window() != NULL ? Window()->CurrentMessage() : NULL;
	if (current == NULL || current->FindInt32("buttons", &buttons) != B_OK)
		buttons = 0;
	// Only the primary button alone: a secondary, tertiary or combined
	// click leaves the notice and its timer alone.
	if (buttons != B_PRIMARY_MOUSE_BUTTON)
		return;

	// The close box's click area: one pixel narrower than the box drawn.
	BRect closeBox = Bounds().InsetByCopy(kEdgePadding, kEdgePadding);
	closeBox.left = closeBox.right - kCloseWidth;
	closeBox.bottom = closeBox.top + kCloseWidth;
	const bool clicked = !closeBox.Contains(where);
	if (clicked)
		RunClickActions(*fDetails);

	SendRemoval(kLeftDismissed, clicked);
}

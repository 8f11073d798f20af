// The four settings: the settings file is created with its defaults when it
// is missing, read at start, repaired (an attribute that cannot be read is
// written back with its default) and watched, so that a change made by any
// program reaches the window as B_NODE_MONITOR and reloads all four values.
//
// A reload takes effect where each value is next read; it resizes,
// re-lays out and redraws nothing by itself.
#include <Alert.h>
#include <Application.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Node.h>
#include <NodeMonitor.h>
#include <Path.h>
#include <TypeConstants.h>

#include "InfoWindow.h"
#include "Settings.h"

namespace {

void ShowAlert(const char* text, const char* button)
{
	BAlert* alert =
	        new BAlert("Bellwether", text, button, NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

} // namespace

void InfoWindow::LoadSettings(bool watch)
{
	BPath path;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, true, NULL) != B_OK) {
		ShowAlert("Couldn't find the settings  directory. This is very bad.", "Carp!");
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		return;
	}

	// The new values are gathered here and stored at the end, so that the
	// application's thread never sees a half-done reload of the icon size.
	float width = kDefaultWidth;
	int16 iconSize = kDefaultIconSize;
	int32 displayTime = kDefaultDisplayTime;
	int32 layout = kDefaultLayout;

	path.Append(kSettingsPath, false);
	BNode node(path.Path());
	if (node.InitCheck() != B_OK) {
		// Normally a first start: make the folders and the file, and give it
		// the four defaults. Errors here leave the window on the defaults.
		BPath parent;
		if (path.GetParent(&parent) == B_OK)
			create_directory(parent.Path(), 0777);
		BFile file(path.Path(), B_READ_WRITE | B_CREATE_FILE);
		node.SetTo(path.Path());
		WriteDefaultSettings(&file, true, true, true, true);
	} else {
		// A read of zero bytes or more counts as read; bytes it does not
		// cover keep the default. The title position is stored in 2 bytes
		// and held in 32 bits, which the default zeroed.
		const bool widthMissing = node.ReadAttr(kWidthName, B_FLOAT_TYPE, 0, &width, 4) < 0;
		if (widthMissing)
			width = kDefaultWidth;
		const bool iconMissing = node.ReadAttr(kIconName, B_INT16_TYPE, 0, &iconSize, 2) < 0;
		if (iconMissing)
			iconSize = kDefaultIconSize;
		const bool timeMissing = node.ReadAttr(kTimeoutName, B_INT32_TYPE, 0, &displayTime, 4) < 0;
		if (timeMissing)
			displayTime = kDefaultDisplayTime;
		const bool layoutMissing = node.ReadAttr(kLayoutName, B_INT16_TYPE, 0, &layout, 4) < 0;
		if (layoutMissing)
			layout = kDefaultLayout;
		WriteDefaultSettings(&node, widthMissing, iconMissing, timeMissing, layoutMissing);
	}

	fWidth = width;
	fIconSize.store(iconSize, std::memory_order_relaxed);
	fDisplayTime = displayTime;
	fLayout = layout;

	if (watch) {
		node_ref ref;
		status_t status = node.GetNodeRef(&ref);
		if (status == B_OK)
			status = watch_node(&ref, B_WATCH_ATTR, BMessenger(this));
		if (status != B_OK)
			ShowAlert("Couldn't start settings  monitor. Live settings changes disabled.", "Darn.");
	}
}

void InfoWindow::WriteDefaultSettings(BNode* node, bool width, bool iconSize, bool displayTime,
                                      bool titlePosition)
{
	// The results are not examined: a file that cannot be written leaves the
	// window on the values it holds.
	if (width)
		node->WriteAttr(kWidthName, B_FLOAT_TYPE, 0, &kDefaultWidth, 4);
	if (iconSize)
		node->WriteAttr(kIconName, B_INT16_TYPE, 0, &kDefaultIconSize, 2);
	if (displayTime)
		node->WriteAttr(kTimeoutName, B_INT32_TYPE, 0, &kDefaultDisplayTime, 4);
	if (titlePosition)
		node->WriteAttr(kLayoutName, B_INT16_TYPE, 0, &kDefaultLayout, 2);
}

// The four settings: the settings file is created with its defaults when it
// is missing, read at start, repaired (an attribute that cannot be read, or
// holds a value of the wrong type, size or range, is written back with its
// default) and watched, so that a change made by any program reaches the
// window as B_NODE_MONITOR and reloads all four values. The folder is
// watched too, so that a file deleted or replaced while the server runs is
// read and watched again when it comes back.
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
#include <fs_attr.h>

#include <cmath>

#include "InfoWindow.h"
#include "Settings.h"

namespace {

void ShowAlert(const char* text, const char* button)
{
	BAlert* alert =
	        new BAlert("Bellwether", text, button, NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

// Reads one attribute into `value` when it has the type and the size the
// server writes. False means it is to be repaired; a zero-length attribute
// counts as read and leaves `value` as it was.
bool ReadSetting(BNode& node, const char* name, type_code type, void* value, size_t size)
{
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK)
		return false;
	if (info.size == 0)
		return true;
	if (info.type != type || info.size != static_cast<off_t>(size))
		return false;
	return node.ReadAttr(name, type, 0, value, size) == static_cast<ssize_t>(size);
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
		// A value of the wrong type, size or range counts as missing: it
		// gets its default, which is written back.
		const bool widthMissing = !ReadSetting(node, kWidthName, B_FLOAT_TYPE, &width, 4) ||
		                          !std::isfinite(width) || width < kMinWidth || width > kMaxWidth;
		if (widthMissing)
			width = kDefaultWidth;
		const bool iconMissing = !ReadSetting(node, kIconName, B_INT16_TYPE, &iconSize, 2) ||
		                         iconSize < kMinIconSize || iconSize > kMaxIconSize;
		if (iconMissing)
			iconSize = kDefaultIconSize;
		const bool timeMissing = !ReadSetting(node, kTimeoutName, B_INT32_TYPE, &displayTime, 4) ||
		                         displayTime < kMinDisplayTime || displayTime > kMaxDisplayTime;
		if (timeMissing)
			displayTime = kDefaultDisplayTime;
		// Stored in 2 bytes and held in 32 bits, as an unsigned 16-bit value.
		uint16 position = static_cast<uint16>(kDefaultLayout);
		const bool layoutMissing = !ReadSetting(node, kLayoutName, B_INT16_TYPE, &position, 2) ||
		                           position > kMaxLayout;
		layout = layoutMissing ? kDefaultLayout : position;
		WriteDefaultSettings(&node, widthMissing, iconMissing, timeMissing, layoutMissing);
	}

	fWidth = width;
	fIconSize.store(iconSize, std::memory_order_relaxed);
	fDisplayTime = displayTime;
	fLayout = layout;

	if (watch) {
		BPath folder;
		path.GetParent(&folder);
		if (WatchSettings(node, folder.Path()) != B_OK)
			ShowAlert("Couldn't start settings  monitor. Live settings changes disabled.", "Darn.");
	} else if (fWatchingSettings) {
		// The file may be a new one (deleted and made again above, or
		// another file renamed over it): watch that one from now on.
		BPath folder;
		path.GetParent(&folder);
		WatchSettings(node, folder.Path());
	}
}

status_t InfoWindow::WatchSettings(BNode& node, const char* folder)
{
	node_ref ref;
	status_t status = node.GetNodeRef(&ref);
	if (status != B_OK)
		return status;
	const bool first = !fWatchingSettings;
	if (!first && (ref.device != fSettingsDevice || ref.node != fSettingsNode)) {
		node_ref old(fSettingsDevice, fSettingsNode);
		watch_node(&old, B_STOP_WATCHING, BMessenger(this));
	}
	// Stored before any watch starts: on the first call this runs in the
	// application's thread, and from the first watch on a reload may run in
	// the window's.
	fWatchingSettings = true;
	fSettingsDevice = ref.device;
	fSettingsNode = ref.node;
	// Asked again on every reload: for the node watched already this
	// changes nothing, and a file deleted and made again may have the
	// number of the old one, whose watch ended with it.
	status = watch_node(&ref, B_WATCH_ATTR, BMessenger(this));
	if (status != B_OK) {
		if (first)
			fWatchingSettings = false; // nothing watches, so nothing reloads
		return status;
	}
	if (first) {
		// The folder's entries: the file removed, made or renamed over.
		// Without it the server still follows changes to this file.
		BNode directory(folder);
		node_ref folderRef;
		if (directory.GetNodeRef(&folderRef) == B_OK)
			watch_node(&folderRef, B_WATCH_DIRECTORY, BMessenger(this));
	}
	return B_OK;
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

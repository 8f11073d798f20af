// Turns the arguments of a freedesktop Notify call into Bellwether's
// notification message ('bwAM'):
//   app      app_name; else the Name of the "desktop-entry" hint's entry;
//            else "Notification"
//   title    summary; content: body with its markup made plain text
//   type     urgency low/normal/critical -> information/important/error;
//            a "value" hint (0-100) makes a progress notice
//   timeout  expire_timeout -1: none (the server's display time), 0: 0
//            (never), n ms: ceil(n / 1000) s; critical notices get 0
//            unless a positive time-out was given
//   icon     "image-data" / "image_data" as an archived bitmap, else
//            "image-path" / "image_path", else app_icon (a path or file://
//            URI: an image file; a name: the icon theme's file for it),
//            else "icon_data"; whatever cannot be read is skipped
// Integer hints are read from any D-Bus integer type; hints of other types
// than their own are ignored. The summary and body are cut to a length a
// notice can show.
//
// Threads: plain functions; any thread. The lookups passed in must be safe
// on the calling thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include <Message.h>

namespace notifyd {

inline constexpr size_t kMaxSummaryBytes = 1024;
inline constexpr size_t kMaxBodyBytes = 8 * 1024;

struct NotifyArguments {
	std::string appName;
	std::string appIcon;
	std::string summary;
	std::string body;
	std::vector<std::string> actions; // key, label, key, label, ...
	GVariant* hints = nullptr;        // a{sv}, borrowed; may be NULL
	int32 expireTimeout = -1;         // milliseconds
};

// What the builder asks of the desktop.
struct NoticeLookups {
	// The file of the named icon in the icon theme.
	std::function<std::optional<std::string>(const std::string& name)> iconFile;
	// The Name of a desktop entry, given its id without ".desktop".
	std::function<std::optional<std::string>(const std::string& id)> desktopEntryName;
};

// The notice for `arguments`, with "messageID" `messageID` and, when
// `leaveTarget` is not empty, "leaveTarget".
BMessage NoticeFor(const NotifyArguments& arguments, const std::string& messageID,
                   const std::string& leaveTarget, const NoticeLookups& lookups);

// Whether the actions hold the "default" key.
bool HasDefaultAction(const std::vector<std::string>& actions);

} // namespace notifyd

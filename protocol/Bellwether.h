// The notification protocol of Bellwether: the message codes the server
// understands, the field names of a notification message, the notice types
// and their names. Shared by the server, its command-line client and every
// add-on that sends notices; nothing here depends on the server's classes.
//
// A sender builds BMessage(Bellwether::kNotificationMessage), adds at least
// "title", "content" and "app" (or "appTitle"), and sends it to a BMessenger
// aimed at Bellwether::kSignature. Plain constants: any thread may use them.
#pragma once

#include <SupportDefs.h>

namespace Bellwether {

// The server's application signature.
inline constexpr const char* kSignature = "application/x-vnd.orrery.Bellwether";

// Message codes: four characters, the first in the most significant byte.
enum : uint32 {
	kNotificationMessage = 'bwAM', // a notice for the server to show
	kGetIconSize = 'bwGS',         // asks for the icon edge length ("iconSize")
	kRemoveView = 'ReVi',          // internal: remove the notice named by "view"
	kResizeToFit = 'IWrf',         // internal: re-stack after a notice laid out again
	kSoundPlayTick = 'bws1',       // the player plug-in's own timer tick
	kRemoveNotices = 'bwRM',       // removes every notice whose "messageID" is the request's
	kNoticeLeft = 'bwLF',          // to a notice's "leaveTarget": the notice has left
};

// Telling a sender when its notice leaves. A notification message that
// carries "leaveTarget" (the signature of a running application) has the
// server send kNoticeLeft to that application once the notice has left the
// window, with the notice's "messageID" (the empty string when it had none),
// "leaveReason" and "clicked". Nothing is sent when a notice is replaced by
// a newer one with its identifier, nor when the server quits. The send does
// not wait: when the application is not running the news is dropped.
//
// kRemoveNotices carries "messageID" (B_STRING_TYPE) and removes every
// notice that came with an equal "messageID", each told as kLeftRemoved.
// The reply is B_REPLY with "error" 0 when at least one notice was removed;
// B_MESSAGE_NOT_UNDERSTOOD with "error" -1 when none was (or the request
// had no "messageID"). The application passes the request to the window,
// which answers it.
enum : int32 {
	kLeftTimedOut = 1, // its time-out ran out
	kLeftDismissed = 2, // clicked: on the close box, or elsewhere (then "clicked" is true)
	kLeftRemoved = 3,   // removed by a kRemoveNotices request
};

// The notice type, carried in "type" as a signed 8-bit value. Values outside
// the four enumerators are valid and travel unchanged.
enum info_type : int8 {
	Information = 0,
	Important = 1,
	Error = 2,
	Progress = 3,
};

// The names of the four types in the order of their values, ended by a null
// pointer.
inline constexpr const char* kTypeNames[] = {"information", "important", "error", "progress",
                                             nullptr};

// Field names of the notification message (with their type codes).
inline constexpr const char* kTypeField = "type";               // B_INT8_TYPE
inline constexpr const char* kAppField = "app";                 // B_STRING_TYPE
inline constexpr const char* kAppTitleField = "appTitle";       // B_STRING_TYPE
inline constexpr const char* kTitleField = "title";             // B_STRING_TYPE
inline constexpr const char* kContentField = "content";         // B_STRING_TYPE
inline constexpr const char* kMessageIDField = "messageID";     // B_STRING_TYPE
inline constexpr const char* kProgressField = "progress";       // B_FLOAT_TYPE
inline constexpr const char* kTimeoutField = "timeout";         // B_INT32_TYPE, seconds
inline constexpr const char* kIconField = "icon";               // B_MESSAGE_TYPE (archived bitmap)
inline constexpr const char* kIconRefField = "iconRef";         // B_REF_TYPE
inline constexpr const char* kIconTypeField = "iconType";       // B_INT32_TYPE
inline constexpr const char* kOverlayIconField = "overlayIcon"; // B_MESSAGE_TYPE
inline constexpr const char* kOverlayIconRefField = "overlayIconRef";   // B_REF_TYPE
inline constexpr const char* kOverlayIconTypeField = "overlayIconType"; // B_INT32_TYPE
inline constexpr const char* kOnClickAppField = "onClickApp";           // B_STRING_TYPE
inline constexpr const char* kOnClickFileField = "onClickFile";         // B_REF_TYPE
inline constexpr const char* kOnClickRefField = "onClickRef";           // B_REF_TYPE, any number
inline constexpr const char* kOnClickArgvField = "onClickArgv";         // B_STRING_TYPE, any number
inline constexpr const char* kOnClickMsgField = "onClickMsg"; // B_MESSAGE_TYPE, any number
inline constexpr const char* kLeaveTargetField = "leaveTarget"; // B_STRING_TYPE, a signature

// Fields of kNoticeLeft (and of the server's internal 'ReVi'): the reason,
// one of kLeftTimedOut, kLeftDismissed, kLeftRemoved; whether the click
// that dismissed the notice was outside the close box, where it ran the
// notice's click actions.
inline constexpr const char* kLeaveReasonField = "leaveReason"; // B_INT32_TYPE
inline constexpr const char* kClickedField = "clicked";         // B_BOOL_TYPE

// Prefixes from which the icon fields are named ("iconRef", "overlayIconType", ...).
inline constexpr const char* kIconPrefix = "icon";
inline constexpr const char* kOverlayIconPrefix = "overlayIcon";

// Kinds of "iconType" / "overlayIconType".
enum : int32 {
	kIconFromFileManager = 0, // the icon the file manager shows for the file
	kIconFromImageFile = 1,   // the file is an image to decode
};

// Replies: "error" (B_INT32_TYPE) 0 on success, -1 on rejection; "iconSize"
// (B_INT16_TYPE) in the answer to kGetIconSize; "view" (B_POINTER_TYPE) in
// kRemoveView.
inline constexpr const char* kErrorField = "error";
inline constexpr const char* kIconSizeField = "iconSize";
inline constexpr const char* kViewField = "view";

// Scripting.
inline constexpr const char* kAppSuite = "suite/x-vnd.orrery.Bellwether";
inline constexpr const char* kMessageSuite = "suite/x-vnd.orrery.Bellwether-message";
inline constexpr const char* kMessageProperty = "message";

} // namespace Bellwether

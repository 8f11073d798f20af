// The mapping of a Notify call onto a notification message; the header
// says what goes where.
#include "NoticeBuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>

#include <Bitmap.h>
#include <EntryRef.h>

#include "Bellwether.h"
#include "ImageData.h"
#include "Markup.h"

using namespace Bellwether;

namespace notifyd {

namespace {

// Drops one reference, so a Variant may only be given a reference that it owns, such as the one
// g_variant_lookup_value() returns.
struct VariantUnref {
	void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The type is checked first because GLib's lookup demands a dictionary. The value comes back
// unboxed and of whatever type the sender chose, so each caller checks that type itself; null
// means there is no such hint.
Variant Hint(GVariant* hints, const char* name)
{
	if (hints == nullptr || !g_variant_is_of_type(hints, G_VARIANT_TYPE("a{sv}")))
		return nullptr;
	return Variant(g_variant_lookup_value(hints, name, nullptr));
}

// An integer hint of any D-Bus integer type.
std::optional<int64_t> IntegerHint(GVariant* hints, const char* name)
{
	Variant value = Hint(hints, name);
	if (!value)
		return std::nullopt;
	switch (g_variant_classify(value.get())) {
		case G_VARIANT_CLASS_BYTE:
			return g_variant_get_byte(value.get());
		case G_VARIANT_CLASS_INT16:
			return g_variant_get_int16(value.get());
		case G_VARIANT_CLASS_UINT16:
			return g_variant_get_uint16(value.get());
		case G_VARIANT_CLASS_INT32:
			return g_variant_get_int32(value.get());
		case G_VARIANT_CLASS_UINT32:
			return g_variant_get_uint32(value.get());
		case G_VARIANT_CLASS_INT64:
			return g_variant_get_int64(value.get());
		case G_VARIANT_CLASS_UINT64: {
			const guint64 v = g_variant_get_uint64(value.get());
			// A value above INT64_MAX would turn negative in the cast; capped, a huge "value" hint
			// ends up as 100 percent and not as 0.
			return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v);
		}
		default:
			return std::nullopt;
	}
}

std::optional<std::string> StringHint(GVariant* hints, const char* name)
{
	Variant value = Hint(hints, name);
	if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
		return std::nullopt;
	return std::string(g_variant_get_string(value.get(), nullptr));
}

bool AddImageData(BMessage* notice, GVariant* hints, const char* name)
{
	Variant value = Hint(hints, name);
	if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(iiibiiay)")))
		return false;
	RawImage image;
	// GLib writes a gboolean, which is as wide as an int, so it can't be written straight into the
	// bool `hasAlpha`.
	gboolean alpha = FALSE;
	GVariant* bytes = nullptr;
	g_variant_get(value.get(), "(iiibii@ay)", &image.width, &image.height, &image.rowstride,
	              &alpha, &image.bitsPerSample, &image.channels, &bytes);
	// The "@ay" in the format hands out a new reference to the byte array. It must outlive the
	// call to BitmapFromRawImage(), since the span in `image` points into the array without
	// copying it.
	Variant owned(bytes);
	image.hasAlpha = alpha;
	gsize length = 0;
	const void* data = g_variant_get_fixed_array(bytes, &length, 1);
	image.data = std::span<const uint8_t>(static_cast<const uint8_t*>(data), length);
	std::unique_ptr<BBitmap> bitmap = BitmapFromRawImage(image);
	if (!bitmap)
		return false;
	BMessage archive;
	if (bitmap->Archive(&archive) != B_OK)
		return false;
	notice->AddMessage(kIconField, &archive);
	return true;
}

bool IsReadableFile(const std::string& path)
{
	struct stat info;
	// stat() follows symbolic links, so a link to a regular file passes, while a directory, a FIFO
	// or a device does not.
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
	       access(path.c_str(), R_OK) == 0;
}

void AddImageFile(BMessage* notice, const std::string& path)
{
	const std::filesystem::path file(path);
	entry_ref ref(file.parent_path().c_str(), file.filename().c_str());
	notice->AddRef(kIconRefField, &ref);
	notice->AddInt32(kIconTypeField, kIconFromImageFile);
}

// An image path, a file:// URI or an icon name.
bool AddIconFrom(BMessage* notice, const std::string& source, const NoticeLookups& lookups)
{
	if (source.empty())
		return false;
	std::string path;
	// The forms are told apart in order: URI, absolute path, then a name without any slash, which
	// needs the lookup to be set. A relative path such as "icons/a.png" fits none and is refused.
	if (source.rfind("file://", 0) == 0) {
		gchar* local = g_filename_from_uri(source.c_str(), nullptr, nullptr);
		if (local == nullptr)
			return false;
		path = local;
		g_free(local);
	} else if (source[0] == '/') {
		path = source;
	} else if (source.find('/') == std::string::npos && lookups.iconFile) {
		std::optional<std::string> found = lookups.iconFile(source);
		if (!found)
			return false;
		path = *found;
	} else {
		return false;
	}
	if (!IsReadableFile(path))
		return false;
	AddImageFile(notice, path);
	return true;
}

void AddIcon(BMessage* notice, const NotifyArguments& arguments, const NoticeLookups& lookups)
{
	GVariant* hints = arguments.hints;
	// The first source that yields an icon wins, and one that fails hands over to the next: raw
	// pixels, then the path hints, then the call's own icon, and "icon_data" last. If all fail,
	// the notice simply carries no icon.
	if (AddImageData(notice, hints, "image-data") || AddImageData(notice, hints, "image_data"))
		return;
	for (const char* name : {"image-path", "image_path"}) {
		if (std::optional<std::string> path = StringHint(hints, name)) {
			if (AddIconFrom(notice, *path, lookups))
				return;
		}
	}
	if (AddIconFrom(notice, arguments.appIcon, lookups))
		return;
	AddImageData(notice, hints, "icon_data");
}

std::string AppName(const NotifyArguments& arguments, const NoticeLookups& lookups)
{
	if (!arguments.appName.empty())
		return CutText(arguments.appName, kMaxSummaryBytes);
	std::optional<std::string> entry = StringHint(arguments.hints, "desktop-entry");
	if (entry && !entry->empty() && lookups.desktopEntryName) {
		std::string id = *entry;
		// The lookup appends ".desktop" itself, so "mail.desktop" must be passed on as "mail". The
		// test for more than 8 characters keeps a bare ".desktop" from becoming an empty id.
		if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0)
			id.resize(id.size() - 8);
		if (std::optional<std::string> name = lookups.desktopEntryName(id); name && !name->empty())
			return CutText(*name, kMaxSummaryBytes);
	}
	return "Notification";
}

} // namespace

BMessage NoticeFor(const NotifyArguments& arguments, const std::string& messageID,
                   const std::string& leaveTarget, const NoticeLookups& lookups)
{
	BMessage notice(kNotificationMessage);

	const int64_t urgency = IntegerHint(arguments.hints, "urgency").value_or(1);
	const bool critical = urgency == 2;
	// A missing urgency counts as 1, and any value other than 0 and 2 also gives Important.
	info_type type = urgency == 0 ? Information : critical ? Error : Important;
	if (std::optional<int64_t> value = IntegerHint(arguments.hints, "value")) {
		// Progress replaces the type chosen from the urgency, but `critical` stays as it was and
		// still decides the timeout below. A value of 45 is stored as 0.45, and 150 as 1.0.
		type = Progress;
		const int64_t percent = std::clamp<int64_t>(*value, 0, 100);
		notice.AddFloat(kProgressField, float(percent) / 100.0f);
	}
	notice.AddInt8(kTypeField, type);

	notice.AddString(kAppField, AppName(arguments, lookups).c_str());
	notice.AddString(kTitleField, CutText(arguments.summary, kMaxSummaryBytes).c_str());
	// The markup is converted from a bounded slice, then cut to what shows.
	const std::string_view body(arguments.body);
	notice.AddString(kContentField,
	                 CutText(PlainTextFromMarkup(body.substr(0, 8 * kMaxBodyBytes)), kMaxBodyBytes)
	                         .c_str());
	notice.AddString(kMessageIDField, messageID.c_str());
	if (!leaveTarget.empty())
		notice.AddString(kLeaveTargetField, leaveTarget.c_str());

	if (arguments.expireTimeout > 0) {
		// Milliseconds become whole seconds, rounded up: 5000 gives 5, 5001 gives 6, and 1 gives 1
		// where plain division would give 0, the value stored for a timeout of zero. The sum is
		// made in 64 bits because adding 999 could overflow an int32. A negative timeout on a
		// notice that isn't critical adds no field at all.
		notice.AddInt32(kTimeoutField, int32((int64_t(arguments.expireTimeout) + 999) / 1000));
	} else if (arguments.expireTimeout == 0 || critical) {
		notice.AddInt32(kTimeoutField, 0);
	}

	AddIcon(&notice, arguments, lookups);
	return notice;
}

bool HasDefaultAction(const std::vector<std::string>& actions)
{
	// The list alternates keys and labels, so only even positions are compared: {"open",
	// "default"} has "default" as a label and gives false.
	for (size_t i = 0; i < actions.size(); i += 2) {
		if (actions[i] == "default")
			return true;
	}
	return false;
}

} // namespace notifyd

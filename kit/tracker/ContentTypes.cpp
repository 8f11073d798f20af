/*
 * Finds an entry's MIME type by the cheapest evidence first: its mode, then its name, then its
 * first bytes. The two other functions take such a type and ask GIO for its icon names or its
 * kinship with plain text.
 */
#include "ContentTypes.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace kit {

namespace {

// The bytes the shared MIME database's magic rules may look at.
constexpr size_t kSniffBytes = 4096;

// GIO hands these strings to the caller, who must release them with g_free, not delete.
struct GFreeDeleter {
	void operator()(void* pointer) const { g_free(pointer); }
};

} // namespace

std::string ContentTypeOf(const std::string& path, const struct stat& info)
{
	if (S_ISDIR(info.st_mode))
		return "inode/directory";
	if (S_ISCHR(info.st_mode))
		return "inode/chardevice";
	if (S_ISBLK(info.st_mode))
		return "inode/blockdevice";
	if (S_ISFIFO(info.st_mode))
		return "inode/fifo";
	if (S_ISSOCK(info.st_mode))
		return "inode/socket";
	if (S_ISLNK(info.st_mode))
		return "inode/symlink";

	// The name alone settles most types (".txt", ".png"): then the file is
	// not opened at all.
	gboolean uncertain = FALSE;
	std::unique_ptr<gchar, GFreeDeleter> byName(
	        g_content_type_guess(path.c_str(), NULL, 0, &uncertain));
	if (byName && !uncertain) {
		std::unique_ptr<gchar, GFreeDeleter> mime(g_content_type_get_mime_type(byName.get()));
		return mime ? mime.get() : byName.get();
	}

	unsigned char data[kSniffBytes];
	ssize_t length = 0;
	// If a pipe has taken the file's place, O_NONBLOCK keeps the open from waiting for a writer;
	// O_NOCTTY keeps a terminal from becoming the controlling one.
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (fd >= 0) {
		struct stat opened;
		// Sniff only what is still the regular file that was asked about.
		if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
			do
				length = read(fd, data, sizeof(data));
			while (length < 0 && errno == EINTR);
		}
		close(fd);
	}
	// A failed read counts as no data; a negative length would turn into a huge size_t below.
	if (length < 0)
		length = 0;
	uncertain = FALSE;
	// Without data this falls back to the best guess from the name.
	std::unique_ptr<gchar, GFreeDeleter> type(g_content_type_guess(
	        path.c_str(), length > 0 ? data : NULL, size_t(length), &uncertain));
	if (!type)
		return "application/octet-stream";
	std::unique_ptr<gchar, GFreeDeleter> mime(g_content_type_get_mime_type(type.get()));
	return mime ? mime.get() : type.get();
}

std::vector<std::string> ContentTypeIconNames(const std::string& type)
{
	std::vector<std::string> names;
	std::unique_ptr<gchar, GFreeDeleter> contentType(g_content_type_from_mime_type(type.c_str()));
	GIcon* icon = g_content_type_get_icon(contentType ? contentType.get() : type.c_str());
	if (!icon)
		return names;
	// Other kinds of icon have no theme names, so the list stays empty.
	if (G_IS_THEMED_ICON(icon)) {
		const gchar* const* themed = g_themed_icon_get_names(G_THEMED_ICON(icon));
		for (size_t i = 0; themed && themed[i]; i++) {
			std::string name = themed[i];
			if (!name.ends_with("-symbolic"))
				names.push_back(name);
		}
	}
	// The name array belongs to the icon, so the strings are copied before this release.
	g_object_unref(icon);
	return names;
}

bool ContentTypeIsText(const std::string& type)
{
	std::unique_ptr<gchar, GFreeDeleter> contentType(g_content_type_from_mime_type(type.c_str()));
	return g_content_type_is_a(contentType ? contentType.get() : type.c_str(), "text/plain");
}

} // namespace kit

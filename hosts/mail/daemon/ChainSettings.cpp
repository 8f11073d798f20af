/*
 * Turns a mail chain into one flattened message on disk and back. Filters are held as two parallel
 * lists, so the add-on at index i belongs to the settings at index i, and both directions rely on
 * the pairs being added together. Loading replaces the chain's whole filter list, but overwrites a
 * folder field only when the file holds it.
 */
#include "ChainSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <FindDirectory.h>
#include <MailChain.h>
#include <Message.h>
#include <Path.h>

#include "ReadFully.h"

namespace {

// A chain file is a handful of paths and small settings messages.
constexpr off_t kMaxChainFileSize = 1024 * 1024;

} // namespace

std::string ChainSettingsPath()
{
	BPath settings;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings) != B_OK)
		return std::string();
	return std::string(settings.Path()) + "/Orrery/Bellwether/mail_chain";
}

status_t LoadChainSettings(const std::string& path, BMailChain* chain)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	struct stat st;
	std::string data;
	// A file of up to 1048576 bytes is read. A larger one leaves data empty, which ends as
	// B_BAD_DATA below, like an empty file.
	if (fstat(fd, &st) == 0 && st.st_size <= kMaxChainFileSize) {
		data.resize(static_cast<size_t>(st.st_size));
		ssize_t filled = kit::ReadFully(fd, data.data(), data.size());
		data.resize(filled < 0 ? 0 : static_cast<size_t>(filled));
	}
	close(fd);

	BMessage file;
	if (data.empty() || file.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != B_OK)
		return B_BAD_DATA;
	BMessage* meta = chain->MetaData();
	for (const char* field : {"path", "maildir"}) {
		const char* value = NULL;
		if (file.FindString(field, &value) == B_OK) {
			// AddString adds a further value to a name that already exists, so the old one is
			// removed first; otherwise FindString would go on returning it.
			meta->RemoveName(field);
			meta->AddString(field, value);
		}
	}
	// Reached only once the file has unflattened, so a missing or damaged file leaves the chain as
	// it was.
	chain->RemoveFilters();
	const char* addOn = NULL;
	for (int32 i = 0; file.FindString("filter", i, &addOn) == B_OK; i++) {
		BMessage settings;
		file.FindMessage("settings", i, &settings);
		chain->AddFilter(addOn, settings);
	}
	return B_OK;
}

status_t SaveChainSettings(const std::string& path, BMailChain& chain)
{
	BMessage file('mchn');
	const char* value = NULL;
	for (const char* field : {"path", "maildir"}) {
		if (chain.MetaData()->FindString(field, &value) == B_OK)
			file.AddString(field, value);
	}
	for (int32 i = 0; i < chain.CountFilters(); i++) {
		file.AddString("filter", chain.FilterAddOn(i));
		file.AddMessage("settings", chain.FilterSettings(i));
	}
	std::string data;
	if (status_t status = file.Flatten(&data); status != B_OK)
		return status;

	size_t slash = path.rfind('/');
	// A bare file name, or a file directly under "/", has no folder to make.
	if (slash != std::string::npos && slash > 0) {
		if (status_t status = create_directory(path.substr(0, slash).c_str(), 0700);
		    status != B_OK)
			return status;
	}
	// In the same folder as the target, because rename cannot cross file systems.
	std::string temporary = path + ".new";
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return status_from_errno(errno);
	size_t written = 0;
	while (written < data.size()) {
		ssize_t done = write(fd, data.data() + written, data.size() - written);
		if (done < 0 && errno == EINTR)
			continue;
		if (done <= 0)
			break;
		written += static_cast<size_t>(done);
	}
	// Flushed before the rename, so that the final name does not come to stand for data that never
	// reached the disk.
	bool ok = written == data.size() && fsync(fd) == 0;
	close(fd);
	if (!ok || rename(temporary.c_str(), path.c_str()) < 0) {
		status_t status = status_from_errno(errno ? errno : EIO);
		unlink(temporary.c_str());
		return status;
	}
	return B_OK;
}

/*
 * Turns changes of a screen into PNG files on disk. Changed only marks a write as owed and posts
 * or delays one message; the looper's thread, or a caller of WriteNow, then reaches WriteOwed,
 * which composes the picture under the screen's lock and encodes it after letting go. The owed
 * flag, under that lock, lets the two paths share the work without writing one state twice. A
 * process-wide count, under its own lock, lets a waiter follow progress.
 */
#include "SnapshotWriter.h"

#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "SupportDefs.h"

namespace kit {

namespace {

enum : uint32 { kMsgWriteSnapshot = '_SNP' };

// The test's count of written snapshots (HeadlessSnapshotsWritten).
std::mutex sCountLock;
std::condition_variable sCountChanged;
uint64 sWritten = 0;

// Writes an RGB24 surface as an 8-bit RGB PNG. The fastest compression: a
// snapshot is written after every burst of changes of the screen, and its
// readers are tests and people looking at it, not archives.
bool WritePng(cairo_surface_t* surface, const char* path)
{
	FILE* file = fopen(path, "wb");
	if (!file)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* data = cairo_image_surface_get_data(surface);
	std::vector<uint8> row(static_cast<size_t>(width) * 3);
	bool ok = false;
	// libpng reports an error by jumping back here with a nonzero value, which skips to the
	// cleanup with `ok` still false. `row` is declared above so that the jump passes over no
	// destructor.
	if (png && info && setjmp(png_jmpbuf(png)) == 0) {
		png_init_io(png, file);
		png_set_compression_level(png, 1);
		png_set_filter(png, 0, PNG_FILTER_SUB);
		png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
		             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (int y = 0; y < height; y++) {
			const uint8* from = data + static_cast<int64>(y) * stride;
			for (int x = 0; x < width; x++) {
				// An RGB24 pixel is a 32-bit word, on a little-endian machine blue, green, red,
				// unused: for x = 2, red comes from byte 10 and goes to byte 6.
				row[x * 3 + 0] = from[x * 4 + 2];
				row[x * 3 + 1] = from[x * 4 + 1];
				row[x * 3 + 2] = from[x * 4 + 0];
			}
			png_write_row(png, row.data());
		}
		png_write_end(png, nullptr);
		ok = true;
	}
	png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
	// Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
	if (fclose(file) != 0)
		ok = false;
	return ok;
}

} // namespace

bool WriteSnapshotFile(cairo_surface_t* surface, const std::string& path)
{
	std::string temporary = path + ".tmp-" + std::to_string(getpid());
	if (!WritePng(surface, temporary.c_str())) {
		fprintf(stderr, "kit: cannot write the snapshot %s\n", temporary.c_str());
		unlink(temporary.c_str());
		return false;
	}
	if (rename(temporary.c_str(), path.c_str()) != 0) {
		perror(path.c_str());
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

SnapshotWriter::SnapshotWriter(std::string path, std::mutex& lock,
                               std::function<cairo_surface_t*()> compose)
    : BLooper("headless snapshot"), fPath(std::move(path)), fScreenLock(lock),
      fCompose(std::move(compose))
{
}

void SnapshotWriter::Changed()
{
	fOwed = true;
	if (fScheduled)
		return;
	fScheduled = true;
	// With the last write at 1000000 and the clock at 1020000, 30000 microseconds remain. The
	// initial fLastWrite makes the first change due at once.
	const bigtime_t wait = fLastWrite + kMinInterval - system_time();
	BMessage write(kMsgWriteSnapshot);
	if (wait <= 0) {
		PostMessage(&write);
	} else {
		fRunner = std::make_unique<BMessageRunner>(BMessenger(this), &write, wait, 1);
	}
}

void SnapshotWriter::MessageReceived(BMessage* message)
{
	if (message->what != kMsgWriteSnapshot) {
		BLooper::MessageReceived(message);
		return;
	}
	std::lock_guard file(fFileLock);
	std::unique_lock lock(fScreenLock);
	// Cleared under the screen's lock before composing, so a change that comes during the encoding
	// schedules a message of its own.
	fScheduled = false;
	WriteOwed(lock);
}

void SnapshotWriter::WriteNow()
{
	// After a write under way, if any.
	std::lock_guard file(fFileLock);
	std::unique_lock lock(fScreenLock);
	WriteOwed(lock);
}

void SnapshotWriter::WriteOwed(std::unique_lock<std::mutex>& lock)
{
	// WriteNow may have written the state before its message arrived.
	if (!fOwed)
		return;
	fOwed = false;
	fLastWrite = system_time();
	cairo_surface_t* screen = fCompose();
	lock.unlock();
	if (!screen)
		return;
	WriteSnapshotFile(screen, fPath);
	cairo_surface_destroy(screen);
	std::lock_guard count(sCountLock);
	sWritten++;
	sCountChanged.notify_all();
}

uint64 HeadlessSnapshotsWritten()
{
	std::lock_guard lock(sCountLock);
	return sWritten;
}

bool WaitForHeadlessSnapshots(uint64 count)
{
	std::unique_lock lock(sCountLock);
	// `count` is a total since the process started, not a number of further writes; false after 20
	// seconds without reaching it.
	return sCountChanged.wait_for(lock, std::chrono::seconds(20), [&] { return sWritten >= count; });
}

} // namespace kit

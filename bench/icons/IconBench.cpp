// The costs behind one notice icon. The file-type icon of a text file
// (Z::Tracker::GetTrackerIcon, theme lookup included) at 16 and 32 pixels
// with hicolor, Adwaita and a generated theme of 5,000 icons (once with an
// icon-theme.cache, once without, so listed directory by directory):
//   warm    in this process, the themes already known;
//   cold    the first lookup of a fresh process (this program started again
//           with --cold; the time is measured inside it, so process start
//           is not counted);
//   syscalls per warm lookup, counted with strace -c around this program
//           started again with --warm (N lookups minus 0 lookups, over N).
// Also GetBitmapFile of a 256 × 256 PNG and rescale_bitmap to 16 and 32.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include <Bitmap.h>
#include <Entry.h>
#include <TrackerIcon.h>
#include <TranslationUtils.h>

#include "icon_utilities.h"

// Measures icon lookup and bitmap loading, with one program playing two roles. Normally main
// registers the lookup benchmarks for each theme; they build a tree of generated themes on first
// use and point the environment at it. The cold and syscall ones then start the program again
// through RunSelf, which passes that environment on and returns the child's output or leaves an
// strace summary. Started with --cold or --warm, main goes straight to Child, which finds the text
// file through XDG_DATA_HOME. The tree has the parent's process id in its name, so a child must
// not call Generated().
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kGeneratedIcons = 5000;

std::string TempPath(const std::string& name)
{
	const char* tmp = getenv("TMPDIR");
	return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

// Makes an opaque PNG in memory. The bytes of a pixel go blue, green, red, alpha to match
// PNG_FORMAT_BGRA; 256 pixels a side take 256 * 256 * 4 = 262,144 bytes before compression.
std::vector<uint8_t> SolidPng(uint32_t size, uint8_t red)
{
	std::vector<uint8_t> pixels(size_t(size) * size * 4);
	for (size_t i = 0; i < pixels.size(); i += 4) {
		pixels[i] = 0;
		pixels[i + 1] = 0;
		pixels[i + 2] = red;
		pixels[i + 3] = 255;
	}
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = size;
	image.height = size;
	image.format = PNG_FORMAT_BGRA;
	png_alloc_size_t length = 0;
	// Without a buffer libpng only works out the length needed; the second call fills a buffer of
	// that size and sets length to what it used.
	png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr);
	std::vector<uint8_t> bytes(length);
	png_image_write_to_memory(&image, bytes.data(), &length, 0, pixels.data(), 0, nullptr);
	bytes.resize(length);
	return bytes;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream(path, std::ios::binary)
	        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The root of the generated data: <root>/icons/BenchListed and
// <root>/icons/BenchCached, 5,000 icons each in 40 directories, and the
// text file whose icon is looked up.
struct Fixture {
	std::string root;
	std::string textFile;
};

// Builds the tree on the first call and returns the same Fixture afterwards. The first call is
// slow, so the lookup benchmarks reach it through UseTheme, before their timed loops.
const Fixture& Generated()
{
	static Fixture fixture = [] {
		Fixture made;
		made.root = TempPath("bellwether-bench-icons-" + std::to_string(getpid()));
		const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
		const char* contexts[] = {"apps", "mimetypes", "places", "status", "actions"};
		// 8 sizes times 5 contexts are 40 directories, so each gets 5000 / 40 = 125 icons.
		const int perDirectory = kGeneratedIcons / int(std::size(sizes) * std::size(contexts));
		for (const char* theme : {"BenchListed", "BenchCached"}) {
			std::string folder = made.root + "/icons/" + theme;
			std::string index = "[Icon Theme]\nName=" + std::string(theme) +
			                    "\nInherits=hicolor\nDirectories=";
			std::string groups;
			for (int size : sizes) {
				for (const char* context : contexts) {
					std::string directory =
					        std::to_string(size) + "x" + std::to_string(size) + "/" + context;
					index += directory + ",";
					groups += "\n[" + directory + "]\nSize=" + std::to_string(size) +
					          "\nType=Fixed\n";
					fs::create_directories(folder + "/" + directory);
					// The filler icons are at most 32 pixels, even in the 256x256 directories.
					// Only text-plain.png is drawn at its directory's real size, and in another
					// red.
					std::vector<uint8_t> png = SolidPng(uint32_t(std::min(size, 32)), 1);
					for (int i = 0; i < perDirectory; i++)
						Write(folder + "/" + directory + "/" + context + "-icon-" +
						              std::to_string(i) + ".png",
						      png);
					if (std::string(context) == "mimetypes")
						Write(folder + "/" + directory + "/text-plain.png",
						      SolidPng(uint32_t(size), 200));
				}
			}
			std::ofstream(folder + "/index.theme") << index << "\n" << groups;
		}
		// Runs after both themes are complete, because the cache records the icons that are on
		// disk at this moment.
		std::string update = "gtk-update-icon-cache --quiet --force " + made.root +
		                     "/icons/BenchCached >/dev/null 2>&1";
		if (std::system(update.c_str()) != 0)
			fprintf(stderr, "gtk-update-icon-cache failed: BenchCached has no cache\n");
		made.textFile = made.root + "/notes.txt";
		std::ofstream(made.textFile) << "some text\n";
		return made;
	}();
	return fixture;
}

const char* const kThemes[] = {"hicolor", "Adwaita", "BenchListed", "BenchCached"};

// The environment a lookup with `theme` runs in.
void UseTheme(const std::string& theme)
{
	// Must be set before the lookups and before RunSelf, whose children inherit it. The generated
	// root holds just the two Bench themes, so hicolor and Adwaita have to come from the system
	// folders.
	setenv("KIT_ICON_THEME", theme.c_str(), 1);
	setenv("XDG_DATA_HOME", Generated().root.c_str(), 1);
	setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
}

// Runs this program again with `arguments`, optionally under strace -c;
// returns what it printed on standard output.
std::string RunSelf(const std::vector<std::string>& arguments, const std::string& straceOutput)
{
	std::vector<std::string> words;
	if (!straceOutput.empty())
		words = {"strace", "-f", "-c", "-o", straceOutput};
	words.push_back(fs::read_symlink("/proc/self/exe"));
	words.insert(words.end(), arguments.begin(), arguments.end());
	std::vector<char*> argv;
	// argv points into the strings of words, so words must not change from here until the spawn.
	for (std::string& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	int pipe_[2];
	if (pipe(pipe_) != 0)
		return {};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipe_[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipe_[0]);
	pid_t pid = -1;
	// Searches PATH, which the bare name strace needs. If the spawn fails, the read and the wait
	// are skipped and the result is an empty string.
	int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent has to drop its own write end, or read() would never report the end of the output
	// once the child has exited.
	close(pipe_[1]);
	std::string output;
	char buffer[256];
	for (ssize_t n; spawned == 0 && (n = read(pipe_[0], buffer, sizeof(buffer))) > 0;)
		output.append(buffer, size_t(n));
	close(pipe_[0]);
	// The wait comes after the pipe is drained: a child with more output than the pipe holds would
	// block on writing while the parent waited for it.
	int status = 0;
	if (spawned == 0)
		waitpid(pid, &status, 0);
	return output;
}

// The "total" calls of an strace -c summary.
long TotalCalls(const std::string& path)
{
	// A file that cannot be read, or one with no total line, ends in -1, which the caller takes as
	// no summary.
	std::ifstream summary(path);
	for (std::string line; std::getline(summary, line);) {
		if (line.find("total") != std::string::npos) {
			// % time, seconds, usecs/call, calls, [errors,] "total"
			std::vector<std::string> fields;
			std::istringstream words(line);
			for (std::string word; words >> word;)
				fields.push_back(word);
			// With an errors column the line has 6 fields, without it 5, and calls is at index 3
			// both times (5 - 2 = 3). A line of 4 fields gives index 2.
			if (fields.size() >= 4)
				return std::stol(fields[fields.size() >= 6 ? 3 : fields.size() - 2]);
		}
	}
	return -1;
}

void BM_WarmFileTypeIcon(benchmark::State& state, std::string theme)
{
	UseTheme(theme);
	BEntry entry(Generated().textFile.c_str());
	const int32 size = int32(state.range(0));
	// The untimed first lookup takes the one-time costs, so that the loop sees the warm case.
	Z::Tracker::GetTrackerIcon(entry, size);
	for (auto _ : state)
		benchmark::DoNotOptimize(Z::Tracker::GetTrackerIcon(entry, size));
}

void BM_ColdFileTypeIcon(benchmark::State& state, std::string theme)
{
	UseTheme(theme);
	const std::string size = std::to_string(state.range(0));
	for (auto _ : state) {
		std::string microseconds = RunSelf({"--cold", size}, "");
		// The child prints microseconds and the benchmark library wants seconds: 850.0 becomes
		// 0.00085.
		state.SetIterationTime(std::atof(microseconds.c_str()) / 1e6);
	}
}

void BM_SyscallsPerWarmLookup(benchmark::State& state, std::string theme)
{
	UseTheme(theme);
	const std::string size = std::to_string(state.range(0));
	constexpr int kLookups = 1000;
	const std::string summary = TempPath("bellwether-bench-strace-" + std::to_string(getpid()));
	for (auto _ : state) {
		RunSelf({"--warm", size, "0"}, summary);
		long base = TotalCalls(summary);
		RunSelf({"--warm", size, std::to_string(kLookups)}, summary);
		long many = TotalCalls(summary);
		if (base < 0 || many < 0) {
			// SkipWithError does not leave the loop by itself, hence the break; the summary file
			// is still removed below.
			state.SkipWithError("strace is not installed or gave no summary");
			break;
		}
		// Both runs contain the process start and one lookup ahead of the counted ones, so these
		// cancel out. With 900 calls for 0 lookups and 6,900 for 1,000, the result is (6900 - 900)
		// / 1000 = 6.
		state.counters["syscalls_per_lookup"] = double(many - base) / kLookups;
	}
	remove(summary.c_str());
}

void BM_GetBitmapFilePng(benchmark::State& state)
{
	std::string path = TempPath("bellwether-bench.png");
	Write(path, SolidPng(256, 128));
	for (auto _ : state) {
		// The bitmap is freed at the end of each round, so that is part of the time.
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		benchmark::DoNotOptimize(bitmap.get());
	}
	remove(path.c_str());
}
BENCHMARK(BM_GetBitmapFilePng)->Unit(benchmark::kMicrosecond);

void BM_RescaleBitmap(benchmark::State& state)
{
	// The edges of a BRect are inclusive, so 0 to 255 is 256 pixels a side.
	BBitmap source(BRect(0, 0, 255, 255), B_RGBA32);
	memset(source.Bits(), 0x80, source.BitsLength());
	for (auto _ : state) {
		std::unique_ptr<BBitmap> scaled(rescale_bitmap(&source, int32(state.range(0)), -1));
		benchmark::DoNotOptimize(scaled.get());
	}
}
BENCHMARK(BM_RescaleBitmap)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The child modes: the environment (theme, data folders) comes from the
// parent.
int Child(int argc, char** argv)
{
	// main has checked that argv[1] exists. The other arguments may be absent and fall back to
	// size 16 and 0 lookups.
	const std::string mode = argv[1];
	const int32 size = argc > 2 ? int32(std::atoi(argv[2])) : 16;
	const char* home = getenv("XDG_DATA_HOME");
	BEntry entry((std::string(home ? home : "") + "/notes.txt").c_str());
	if (mode == "--cold") {
		// Only the lookup is inside the clock: the entry is made before it and the printing comes
		// after.
		auto start = std::chrono::steady_clock::now();
		const BBitmap* icon = Z::Tracker::GetTrackerIcon(entry, size);
		auto elapsed = std::chrono::steady_clock::now() - start;
		printf("%.1f\n", std::chrono::duration<double, std::micro>(elapsed).count());
		return icon ? 0 : 1;
	}
	const int lookups = argc > 3 ? std::atoi(argv[3]) : 0;
	// Runs even when 0 lookups are asked for, so that the base run includes the first lookup as
	// well.
	Z::Tracker::GetTrackerIcon(entry, size);
	for (int i = 0; i < lookups; i++)
		benchmark::DoNotOptimize(Z::Tracker::GetTrackerIcon(entry, size));
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	// Checked before anything is registered, so that a child does its lookups and exits without
	// running benchmarks or building a tree.
	if (argc > 1 && (strcmp(argv[1], "--cold") == 0 || strcmp(argv[1], "--warm") == 0))
		return Child(argc, argv);
	// 4 themes, 3 kinds and 2 sizes make 24 benchmarks, with names like
	// WarmFileTypeIcon/Adwaita/16.
	for (const char* theme : kThemes) {
		benchmark::RegisterBenchmark(("WarmFileTypeIcon/" + std::string(theme)).c_str(),
		                             BM_WarmFileTypeIcon, theme)
		        ->Arg(16)
		        ->Arg(32)
		        ->Unit(benchmark::kMicrosecond);
		// Each iteration starts a process, so their number is fixed at 20. Manual time makes the
		// report use the child's own figure.
		benchmark::RegisterBenchmark(("ColdFileTypeIcon/" + std::string(theme)).c_str(),
		                             BM_ColdFileTypeIcon, theme)
		        ->Arg(16)
		        ->Arg(32)
		        ->UseManualTime()
		        ->Iterations(20)
		        ->Unit(benchmark::kMicrosecond);
		benchmark::RegisterBenchmark(("SyscallsPerWarmLookup/" + std::string(theme)).c_str(),
		                             BM_SyscallsPerWarmLookup, theme)
		        ->Arg(16)
		        ->Arg(32)
		        ->Iterations(1)
		        ->Unit(benchmark::kMillisecond);
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// Comes last, since the benchmarks and their children read the themes and the text file from
	// this tree.
	fs::remove_all(Generated().root);
	return 0;
}

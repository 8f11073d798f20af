/*
 * Walks the arguments once from left to right and fills in the options, stopping at the first
 * mistake with a message in error. Options parsed before that point stay set, so the result is
 * only of use when true is returned.
 */
#include "DaemonOptions.h"

#include <cstring>

bool ParseDaemonOptions(int argc, const char* const* argv, DaemonOptions* options,
                        std::string* error)
{
	bool modeGiven = false;
	for (int i = 1; i < argc; i++) {
		const char* option = argv[i];
		auto setMode = [&](DaemonMode mode) {
			// Repeating the same mode is accepted; only two different ones clash.
			if (modeGiven && options->mode != mode) {
				*error = "--deliver and --config cannot be combined";
				return false;
			}
			options->mode = mode;
			modeGiven = true;
			return true;
		};
		if (strcmp(option, "--deliver") == 0) {
			if (!setMode(DaemonMode::kDeliver))
				return false;
		} else if (strcmp(option, "--config") == 0) {
			if (!setMode(DaemonMode::kConfig))
				return false;
		} else if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
			// Help wins at once: it replaces a mode given earlier, and later arguments are not
			// looked at.
			options->mode = DaemonMode::kHelp;
			return true;
		} else if (strcmp(option, "--maildir") == 0 || strcmp(option, "--folder") == 0 ||
		           strcmp(option, "--filter") == 0) {
			// An empty value is refused because an empty option means "not given".
			if (i + 1 >= argc || argv[i + 1][0] == '\0') {
				*error = std::string(option) + " needs a value";
				return false;
			}
			const char* value = argv[++i];
			if (strcmp(option, "--maildir") == 0)
				options->maildir = value;
			else if (strcmp(option, "--folder") == 0)
				options->folder = value;
			else
				options->filters.push_back(value);
		} else {
			*error = std::string("unknown option ") + option;
			return false;
		}
	}
	return true;
}

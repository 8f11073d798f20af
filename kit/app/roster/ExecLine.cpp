/*
 * Turns an Exec line into argument vectors: ExpandExec splits it into words once, TakesOneFile
 * decides between one command for all files and one per file, and Expand fills in the codes for
 * each command. Splitting comes before filling in, so a file name with spaces or quotes stays one
 * argument.
 */
#include "ExecLine.h"

#include <glib.h>

namespace kit::roster {

namespace {

// A path GLib cannot convert, such as a relative one, is passed on unchanged.
std::string ToUri(const std::string& path)
{
	gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
	if (!uri)
		return path;
	std::string result = uri;
	g_free(uri);
	return result;
}

// A list code anywhere wins over a single-file code, since one command then takes all files. With
// neither kind the answer is false and the program starts once.
bool TakesOneFile(const std::vector<std::string>& words)
{
	for (const std::string& word : words) {
		if (word.find("%F") != std::string::npos || word.find("%U") != std::string::npos)
			return false;
	}
	for (const std::string& word : words) {
		if (word.find("%f") != std::string::npos || word.find("%u") != std::string::npos)
			return true;
	}
	return false;
}

// One command line for `files` (all of them for %F/%U, the first for %f/%u).
std::vector<std::string> Expand(const std::vector<std::string>& words,
                                const std::vector<std::string>& files, const ExecContext& context)
{
	std::vector<std::string> argv;
	for (const std::string& word : words) {
		// Codes that stand for a list stand alone as a word.
		if (word == "%F" || word == "%U") {
			for (const std::string& file : files)
				argv.push_back(word == "%U" ? ToUri(file) : file);
			continue;
		}
		if (word == "%i") {
			if (!context.icon.empty()) {
				argv.push_back("--icon");
				argv.push_back(context.icon);
			}
			continue;
		}
		std::string expanded;
		bool dropWord = false;
		for (size_t i = 0; i < word.size(); i++) {
			// A '%' at the end of a word has no code after it and stays as it is.
			if (word[i] != '%' || i + 1 == word.size()) {
				expanded += word[i];
				continue;
			}
			// Stepping over the code here makes "%%f" come out as the text "%f", not as a file.
			char code = word[++i];
			switch (code) {
				case '%':
					expanded += '%';
					break;
				case 'f':
					// Without files a lone "%f" vanishes, while "--file=%f" becomes "--file=".
					if (files.empty())
						dropWord = word == "%f";
					else
						expanded += files.front();
					break;
				case 'u':
					if (files.empty())
						dropWord = word == "%u";
					else
						expanded += ToUri(files.front());
					break;
				case 'c':
					expanded += context.name;
					break;
				case 'k':
					expanded += context.desktopFile;
					break;
				default:
					// %d %D %n %N %v %m and unknown codes expand to nothing.
					if (word.size() == 2)
						dropWord = true;
					break;
			}
		}
		// Tests the flag, not the text: a quoted empty argument in the Exec line is kept.
		if (!dropWord)
			argv.push_back(expanded);
	}
	return argv;
}

} // namespace

status_t ExpandExec(const std::string& exec, const std::vector<std::string>& files,
                    const ExecContext& context, std::vector<std::vector<std::string>>* commands)
{
	commands->clear();
	gint count = 0;
	gchar** parsed = nullptr;
	if (!g_shell_parse_argv(exec.c_str(), &count, &parsed, nullptr))
		return B_BAD_VALUE;
	std::vector<std::string> words(parsed, parsed + count);
	g_strfreev(parsed);

	// Files a and b give two commands for "view %f", but one, "view a b", for "view %F".
	if (files.size() > 1 && TakesOneFile(words)) {
		for (const std::string& file : files)
			commands->push_back(Expand(words, {file}, context));
	} else {
		commands->push_back(Expand(words, files, context));
	}
	// An Exec line of just "%f" with no files leaves no program to start. `commands` is not
	// cleared on this failure, so the status must be checked first.
	for (const auto& command : *commands) {
		if (command.empty() || command.front().empty())
			return B_BAD_VALUE;
	}
	return B_OK;
}

} // namespace kit::roster

#include "TerminalCommand.h"

#include <glib.h>

#include <cstdlib>

namespace kit::roster {

namespace {

bool Installed(const std::string& program)
{
	gchar* found = g_find_program_in_path(program.c_str());
	bool installed = found != nullptr;
	g_free(found);
	return installed;
}

} // namespace

std::vector<std::string> TerminalPrefix()
{
	// $TERMINAL names a program (no arguments) that, like xterm, runs the
	// words after -e.
	const char* user = getenv("TERMINAL");
	if (user && user[0] && Installed(user))
		return {user, "-e"};
	// The option each one takes before the command to run.
	static const std::vector<std::vector<std::string>> kKnown = {
	        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
	        {"xfce4-terminal", "-x"},      {"alacritty", "-e"},      {"foot"},
	        {"kitty"},                     {"xterm", "-e"},
	};
	for (const std::vector<std::string>& terminal : kKnown) {
		if (Installed(terminal.front()))
			return terminal;
	}
	return {};
}

} // namespace kit::roster

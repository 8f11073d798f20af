/*
 * Turns the words of the command line into a BMessage, strictly from left to right: options,
 * target, verb, specifiers, then values. The parsing helpers share a cursor, `at`, which they move
 * past the words they take, so they must run in that order. ParseHeyCommand makes the request from
 * the verb's code before specifiers and values are added to it. A mistake leaves an explanation in
 * `error` and stops the parsing, which can leave the command partly filled.
 */
#include "HeyCommand.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "AppDefs.h"

namespace kit::hey {

namespace {

// Restates facts set elsewhere, such as the default of 10 seconds in HeyCommand::timeout and the
// type prefixes in AddParsedValue, so a change there needs one here.
const char kUsage[] =
        "usage: hey [--timeout SECONDS] TARGET VERB [PROPERTY [SPECIFIER]] [of PROPERTY "
        "[SPECIFIER]]...\n"
        "           [to VALUE] [with NAME=VALUE ...]\n"
        "\n"
        "Sends a scripting request to a running kit application, waits for the reply\n"
        "and prints it.\n"
        "\n"
        "TARGET     an application signature (application/x-vnd.example), the name of\n"
        "           a running application's program or the last part of its\n"
        "           signature (example), or a team id\n"
        "VERB       get, set, count, create, delete, do, getsuites, quit, or a\n"
        "           four-character message code such as bwAM (quotes are allowed:\n"
        "           \"'bwAM'\")\n"
        "SPECIFIER  an index (0), a negative index, a name (any other word; quote it\n"
        "           as '\"3\"' to name a number), or nothing for the property itself\n"
        "           A negative index -N is sent as a reverse index N-1 (-1 as reverse\n"
        "           index 0). What it reaches is the application's choice: one that\n"
        "           counts from the end takes -1 as the last item; one that reads only\n"
        "           the number takes it as index N-1 from the start. Bellwether's\n"
        "           \"message\" does the latter: -1 is notice 0, the earliest shown.\n"
        "VALUE      the value of \"to\" (field \"data\") and of each \"with\" field:\n"
        "             text or a plain word     a string\n"
        "             int8:N int16:N int32:N int64:N\n"
        "                                      an integer of that size\n"
        "             float:X double:X         a floating-point number\n"
        "             bool:true bool:false     a boolean\n"
        "             ref:PATH                 a file reference (relative paths are\n"
        "                                      taken from the current directory)\n"
        "           write '\"int32:5\"' for the text int32:5 itself\n"
        "\n"
        "options:\n"
        "  -t, --timeout SECONDS  how long to wait for the reply (default 10; 0 waits\n"
        "                         without limit)\n"
        "  -h, --help             this text\n"
        "\n"
        "exit status: 0 on a reply, 1 when the application did not understand the\n"
        "request or answered with an error, 2 when it is not running or the request\n"
        "could not be sent or answered in time\n";

// Marks where a property or its specifier ends. The match is exact and made before quotes are
// removed, so '"of"' can still name a property called of. "and" is absent because it is special
// only among the "with" pairs.
bool IsKeyword(const std::string& word)
{
	return word == "of" || word == "to" || word == "with";
}

// Removes one matching pair and no more; different quotes at the two ends stay. The length test
// protects a lone quote character, which is both first and last.
std::string Unquoted(const std::string& word)
{
	if (word.size() >= 2 && ((word.front() == '"' && word.back() == '"') ||
	                         (word.front() == '\'' && word.back() == '\'')))
		return word.substr(1, word.size() - 2);
	return word;
}

// Takes the whole text or nothing: "12x", an empty text or a number outside low..high fails and
// leaves *value alone. Base 0 accepts the C prefixes, so 0x10 is 16 and 010 is 8.
bool ParseInteger(const std::string& text, long long low, long long high, long long* value)
{
	if (text.empty())
		return false;
	char* end = nullptr;
	// A successful strtoll does not reset errno, so an older error would make a good number look
	// out of range.
	errno = 0;
	long long parsed = strtoll(text.c_str(), &end, 0);
	if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
		return false;
	*value = parsed;
	return true;
}

// Unlike ParseInteger, this can write *value and still fail, so callers must test the result
// before using the number.
bool ParseReal(const std::string& text, double* value)
{
	if (text.empty())
		return false;
	char* end = nullptr;
	errno = 0;
	*value = strtod(text.c_str(), &end);
	return errno == 0 && *end == '\0';
}

struct Verb {
	const char* word;
	uint32 what;
};

constexpr Verb kVerbs[] = {
        {"get", B_GET_PROPERTY},         {"set", B_SET_PROPERTY},
        {"count", B_COUNT_PROPERTIES},   {"create", B_CREATE_PROPERTY},
        {"delete", B_DELETE_PROPERTY},   {"do", B_EXECUTE_PROPERTY},
        {"execute", B_EXECUTE_PROPERTY}, {"getsuites", B_GET_SUPPORTED_SUITES},
        {"quit", B_QUIT_REQUESTED},
};

// Table words win over message codes, in any case: quit gives B_QUIT_REQUESTED, while the quoted
// "'quit'" misses the table and becomes the four-character code.
bool ParseVerb(const std::string& word, uint32* what)
{
	for (const Verb& verb : kVerbs) {
		if (strcasecmp(word.c_str(), verb.word) == 0) {
			*what = verb.what;
			return true;
		}
	}
	std::string code = Unquoted(word);
	if (code.size() != 4)
		return false;
	*what = 0;
	// The first character ends up in the highest byte: bwAM becomes 0x6277414D. The unsigned cast
	// keeps a byte above 127 from spreading its sign over the others.
	for (char c : code)
		*what = *what << 8 | static_cast<unsigned char>(c);
	return true;
}

// One PROPERTY [SPECIFIER] as typed. `index` has meaning only for kIndex and kReverseIndex, `name`
// only for kName.
struct Specifier {
	std::string property;
	enum { kDirect, kIndex, kReverseIndex, kName } form = kDirect;
	int32 index = 0;
	std::string name;
};

} // namespace

const char* HeyUsage()
{
	return kUsage;
}

namespace {

// The text before the first colon selects the type. An unknown prefix is no error: note:hello
// falls through to the end and is added whole as a string.
status_t AddParsedValue(BMessage* message, const char* name, const std::string& value,
                        std::string* error)
{
	size_t colon = value.find(':');
	std::string type = colon == std::string::npos ? std::string() : value.substr(0, colon);
	std::string text = colon == std::string::npos ? value : value.substr(colon + 1);
	// Filling `error` here is what tells AddTypedValue that the value was malformed, rather than
	// refused by the message.
	auto bad = [&](const char* what) {
		*error = "\"" + value + "\" is not " + what;
		return B_BAD_VALUE;
	};
	long long integer;
	double real;
	if (type == "int8") {
		if (!ParseInteger(text, INT8_MIN, INT8_MAX, &integer))
			return bad("an int8 (-128 to 127)");
		return message->AddInt8(name, static_cast<int8>(integer));
	}
	if (type == "int16") {
		if (!ParseInteger(text, INT16_MIN, INT16_MAX, &integer))
			return bad("an int16 (-32768 to 32767)");
		return message->AddInt16(name, static_cast<int16>(integer));
	}
	if (type == "int32") {
		if (!ParseInteger(text, INT32_MIN, INT32_MAX, &integer))
			return bad("an int32");
		return message->AddInt32(name, static_cast<int32>(integer));
	}
	if (type == "int64") {
		if (!ParseInteger(text, INT64_MIN, INT64_MAX, &integer))
			return bad("an int64");
		return message->AddInt64(name, static_cast<int64>(integer));
	}
	if (type == "float") {
		// A finite number beyond float's range, such as 1e39, is refused because the cast below
		// could not represent it. An infinity typed as "inf" passes.
		if (!ParseReal(text, &real) ||
		    (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max()))
			return bad("a float");
		return message->AddFloat(name, static_cast<float>(real));
	}
	if (type == "double") {
		if (!ParseReal(text, &real))
			return bad("a double");
		return message->AddDouble(name, real);
	}
	if (type == "bool") {
		if (text != "true" && text != "false")
			return bad("bool:true or bool:false");
		return message->AddBool(name, text == "true");
	}
	if (type == "ref") {
		if (text.empty())
			return bad("a path");
		std::error_code ignored;
		// Normalizing works on the text alone, so ".." is folded without following symbolic links.
		// "docs/" ends in a slash and has no file name; its parent path drops the slash and gives
		// the leaf "docs". "/" still has no leaf after that and is refused.
		std::filesystem::path path = std::filesystem::absolute(text, ignored).lexically_normal();
		if (!path.has_filename())
			path = path.parent_path();
		std::string leaf = path.filename().string();
		std::string directory = path.parent_path().string();
		if (leaf.empty() || directory.empty())
			return bad("a path to a file");
		entry_ref ref(directory.c_str(), leaf.c_str());
		return message->AddRef(name, &ref);
	}
	// Uses the whole value, not `text`. With '"int32:5"' the type found is "int32 with its leading
	// quote, which matches no prefix, so the string int32:5 is added.
	return message->AddString(name, Unquoted(value).c_str());
}

// Options come before the target: -h/--help, -t/--timeout SECONDS.
status_t ParseOptions(const std::vector<std::string>& words, size_t& at, HeyCommand* command,
                      std::string* error)
{
	// Stops at the first word without a dash, so a negative index further on is never read as an
	// option. A lone "-" is not an option either.
	while (at < words.size() && words[at].size() > 1 && words[at][0] == '-') {
		const std::string& option = words[at];
		if (option == "-h" || option == "--help") {
			// Ends the parsing at once: mistakes after --help go unreported, those before it do
			// not.
			command->help = true;
			return B_OK;
		}
		if (option == "-t" || option == "--timeout") {
			double seconds;
			if (at + 1 >= words.size() || !ParseReal(words[at + 1], &seconds) || seconds < 0) {
				*error = option + " needs a number of seconds";
				return B_BAD_VALUE;
			}
			// The option is in seconds and the field in microseconds: 2.5 becomes 2500000. Zero
			// has to be mapped separately, since it means no limit here.
			command->timeout = seconds == 0 ? B_INFINITE_TIMEOUT
			                                : static_cast<bigtime_t>(std::llround(seconds * 1e6));
			at += 2;
			continue;
		}
		*error = "unknown option " + option;
		return B_BAD_VALUE;
	}
	return B_OK;
}

// One specifier's optional index, reverse index or name, after its property.
Specifier ParseSpecifier(const std::vector<std::string>& words, size_t& at)
{
	Specifier specifier;
	specifier.property = Unquoted(words[at++]);
	// A keyword ends the clause, which leaves the specifier direct. Any other word is consumed,
	// even one meant as the next property.
	if (at < words.size() && !IsKeyword(words[at])) {
		const std::string& word = words[at++];
		long long index;
		// The word is tested before its quotes are removed, so '"3"' fails as a number and becomes
		// the name 3. A leading plus also makes a name.
		if (ParseInteger(word, INT32_MIN + 1LL, INT32_MAX, &index) && word[0] != '+') {
			if (index >= 0) {
				specifier.form = Specifier::kIndex;
				specifier.index = static_cast<int32>(index);
			} else {
				specifier.form = Specifier::kReverseIndex;
				// Reverse indexes start at 0, so -1 is stored as 0 and -3 as 2.
				specifier.index = static_cast<int32>(-index - 1);
			}
		} else {
			specifier.form = Specifier::kName;
			specifier.name = Unquoted(word);
		}
	}
	return specifier;
}

// PROPERTY [SPECIFIER] (of PROPERTY [SPECIFIER])*, up to "to" or "with".
status_t ParseSpecifiers(const std::vector<std::string>& words, size_t& at,
                         std::vector<Specifier>* specifiers, std::string* error)
{
	while (at < words.size() && words[at] != "to" && words[at] != "with") {
		// The first property stands alone; each later one must follow "of". In "Frame of View 0",
		// the first pass takes Frame, the second skips "of" and takes View with index 0.
		if (!specifiers->empty()) {
			if (words[at] != "of") {
				*error = "expected \"of\", \"to\" or \"with\" before \"" + words[at] + "\"";
				return B_BAD_VALUE;
			}
			if (++at >= words.size() || IsKeyword(words[at])) {
				*error = "\"of\" needs a property";
				return B_BAD_VALUE;
			}
		} else if (words[at] == "of") {
			*error = "\"of\" needs a property before it";
			return B_BAD_VALUE;
		}
		specifiers->push_back(ParseSpecifier(words, at));
	}
	return B_OK;
}

// Innermost (the first typed) first; the last added is resolved first.
void AddSpecifiers(const std::vector<Specifier>& specifiers, BMessage* request)
{
	for (const Specifier& specifier : specifiers) {
		const char* property = specifier.property.c_str();
		switch (specifier.form) {
			case Specifier::kDirect:
				request->AddSpecifier(property);
				break;
			case Specifier::kIndex:
				request->AddSpecifier(property, specifier.index);
				break;
			case Specifier::kName:
				request->AddSpecifier(property, specifier.name.c_str());
				break;
			case Specifier::kReverseIndex: {
				// AddSpecifier with a number would make a plain index specifier, so the reverse
				// form is built by hand with the same "property" and "index" fields.
				BMessage reverse(B_REVERSE_INDEX_SPECIFIER);
				reverse.AddString("property", property);
				reverse.AddInt32("index", specifier.index);
				request->AddSpecifier(&reverse);
				break;
			}
		}
	}
}

// "to VALUE" (the "data" field) and "with NAME=VALUE [and NAME=VALUE]...".
status_t ParseValues(const std::vector<std::string>& words, size_t& at, BMessage* request,
                     std::string* error)
{
	// "to" is looked for only once and before "with"; after "with", the word "to" is rejected as
	// not being NAME=VALUE.
	if (at < words.size() && words[at] == "to") {
		if (++at >= words.size()) {
			*error = "\"to\" needs a value";
			return B_BAD_VALUE;
		}
		if (AddTypedValue(request, "data", words[at++], error) != B_OK)
			return B_BAD_VALUE;
	}
	if (at < words.size() && words[at] == "with") {
		if (++at >= words.size()) {
			*error = "\"with\" needs NAME=VALUE";
			return B_BAD_VALUE;
		}
		// Takes all the remaining words. "and" is skipped wherever it stands, so it is optional
		// between pairs.
		for (; at < words.size(); at++) {
			if (words[at] == "and")
				continue;
			// The first equals sign divides the pair: a=b=c sets field a to "b=c". "a=" adds an
			// empty string, but "=b" has no name and fails.
			size_t equals = words[at].find('=');
			if (equals == std::string::npos || equals == 0) {
				*error = "\"" + words[at] + "\" is not NAME=VALUE";
				return B_BAD_VALUE;
			}
			std::string name = words[at].substr(0, equals);
			if (AddTypedValue(request, name.c_str(), words[at].substr(equals + 1), error) != B_OK)
				return B_BAD_VALUE;
		}
	}
	return B_OK;
}

} // namespace

status_t AddTypedValue(BMessage* message, const char* name, const std::string& value,
                       std::string* error)
{
	// Cleared first so that an empty `error` after a failure can only mean that the message
	// refused the field, for instance because the name already holds another type.
	error->clear();
	status_t status = AddParsedValue(message, name, value, error);
	if (status != B_OK && error->empty())
		*error = std::string("cannot add \"") + name + "\" (" + status_text(status) +
		         "; a field holds values of one type)";
	return status == B_OK ? B_OK : B_BAD_VALUE;
}

status_t ParseHeyCommand(int argc, const char* const* argv, HeyCommand* command, std::string* error)
{
	std::vector<std::string> words;
	for (int i = 1; i < argc; i++)
		words.emplace_back(argv[i]);

	size_t at = 0;
	if (ParseOptions(words, at, command, error) != B_OK)
		return B_BAD_VALUE;
	// Tested before the word count, since --help needs neither target nor verb.
	if (command->help)
		return B_OK;
	// `at` never passes the end, because ParseOptions checks for a timeout's number before
	// stepping over it. The unsigned subtraction therefore cannot wrap.
	if (words.size() - at < 2) {
		*error = "a target and a verb are needed";
		return B_BAD_VALUE;
	}
	command->target = words[at++];
	command->verb = words[at++];
	uint32 what;
	if (!ParseVerb(command->verb, &what)) {
		*error = "unknown verb \"" + command->verb + "\"";
		return B_BAD_VALUE;
	}
	// Replaces the whole message, so anything added to the request before this point would be
	// lost.
	command->request = BMessage(what);

	std::vector<Specifier> specifiers;
	if (ParseSpecifiers(words, at, &specifiers, error) != B_OK)
		return B_BAD_VALUE;
	AddSpecifiers(specifiers, &command->request);
	if (ParseValues(words, at, &command->request, error) != B_OK)
		return B_BAD_VALUE;
	// Words are left only when "to VALUE" is followed by something other than "with", as in "to 5
	// 6".
	if (at < words.size()) {
		*error = "unexpected \"" + words[at] + "\"";
		return B_BAD_VALUE;
	}
	return B_OK;
}

} // namespace kit::hey

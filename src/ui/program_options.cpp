// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_options.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vfd::ui {

namespace {

// The column limit of every wrapped help and usage line. A single word wider than this still runs
// past it.
constexpr std::size_t kWidth = 79;
// The help of an option starts in this column, or on a line of its own below a longer name.
constexpr std::size_t kLongestHelpColumn = 28;

// helpText lists these first. readCommandLine matches their fixed spellings before it looks at any
// program option, so a program option named help or version is never reached.
constexpr std::array<Option, 2> kBuiltIn = {{
    {"help", {}, "Show this help and exit.", 'h'},
    {"version", {}, "Show the version and exit.", 'v'},
}};

// The options QGuiApplication, QApplication and the X11 platform take out of argv, each as
// "-name" or "--name". A script that starts a window with -platform offscreen or -style fusion
// must not be refused for it.
struct QtOption {
    // Compared after one or two leading dashes have been stripped.
    std::string_view name;
    bool takesValue;
    bool takesEquals = false;  // "-style=fusion" as well as "-style fusion"
};
// Searched only when ProgramFacts::qtOptions is set. A value-taking entry without takesEquals
// accepts its value only as the next word.
constexpr std::array<QtOption, 22> kQtOptions = {{
    {"platform", true},         {"platformpluginpath", true},
    {"platformtheme", true},    {"plugin", true},
    {"qwindowgeometry", true},  {"geometry", true},
    {"qwindowtitle", true},     {"title", true},
    {"qwindowicon", true},      {"icon", true},
    {"session", true},          {"style", true, true},
    {"stylesheet", true, true}, {"qmljsdebugger", true, true},
    {"display", true},          {"name", true},
    {"visual", true},           {"reverse", false},
    {"testability", false},     {"widgetcount", false},
    {"nograb", false},          {"dograb", false},
}};

// Strips "--" or "-" and looks up the rest; a word without a leading dash gives nullptr.
// withEquals reports a value attached after '=', which is accepted only for takesEquals entries.
// So "-style=fusion" matches with withEquals true, while "-platform=x" matches nothing.
const QtOption* qtOption(std::string_view word, bool& withEquals) {
    if (!word.starts_with('-')) {
        return nullptr;
    }
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        if (word == option.name) {
            withEquals = false;
            return &option;
        }
        if (option.takesEquals && word.starts_with(option.name) &&
            word.substr(option.name.size()).starts_with('=')) {
            withEquals = true;
            return &option;
        }
    }
    return nullptr;
}

// Returns the first option with that long name, or nullptr. A later duplicate in the list is never
// found.
const Option* ownOption(const ProgramFacts& facts, std::string_view name) {
    const auto found = std::find_if(facts.options.begin(), facts.options.end(),
                                    [&](const Option& o) { return o.name == name; });
    return found == facts.options.end() ? nullptr : &*found;
}

const Option* ownShortOption(const ProgramFacts& facts, char letter) {
    const auto found = std::find_if(facts.options.begin(), facts.options.end(),
                                    [&](const Option& o) { return o.shortName == letter; });
    return found == facts.options.end() ? nullptr : &*found;
}

// `words` laid out in lines of at most kWidth columns, the first after `first`, the others
// after `indent` blanks; a word longer than a line stands on a line of its own.
std::string wrapped(const std::vector<std::string>& words, const std::string& first,
                    std::size_t indent) {
    std::string out = first;
    std::size_t column = first.size();
    bool lineEmpty = true;
    for (const std::string& word : words) {
        // A break comes only before a word that would pass kWidth, and only when the line already
        // holds a word. So the first word after `first` or the indent is always placed, however
        // long it is. Example: at column 75, a 4-letter word gives 75+1+4=80 > 79, so it starts a
        // new line.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // Every call ends in a newline, even with no words, so an empty paragraph becomes a line
    // holding only `first`.
    return out + '\n';
}

// Splits on single spaces only. Runs of spaces give no empty words, and tabs stay inside words.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        // When no space is left, find returns npos, and min clamps it to the end.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            words.emplace_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

// Starts with two blanks, then "-x, " when a short letter exists, then the long name and the value
// placeholder, for example "  -p, --port NAME".
std::string optionNames(const Option& option) {
    std::string names = "  ";
    if (option.shortName != '\0') {
        names.append("-").append(1, option.shortName).append(", ");
    }
    names.append("--").append(option.name);
    if (!option.value.empty()) {
        names.append(" ").append(option.value);
    }
    return names;
}

// Prints the answer where the person who asked can read it. A windowed Windows program has no
// console of its own, so it writes into the one it was started from, when there is one.
void answer(std::FILE* stream, const std::string& text) {
#ifdef _WIN32
    // Output already led somewhere (a pipe, a file) goes there.
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // Acts only when the stream has no handle. Either AttachConsole joins the parent's console, or
    // it fails with ERROR_ACCESS_DENIED because a console is already attached; in both cases the
    // stream is reopened onto it. A failed reopen is ignored.
    if ((handle == nullptr || handle == INVALID_HANDLE_VALUE) &&
        (AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED)) {
        std::FILE* console = std::freopen("CONOUT$", "w", stream);
        (void)console;
    }
#endif
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

// Wraps each '\n'-separated paragraph on its own, with `indent` blanks before every line. The loop
// runs while at <= size, so an empty text or a trailing '\n' still yields one final line of only
// the indent.
std::string wrapText(std::string_view text, std::size_t indent) {
    std::string out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out += wrapped(wordsOf(text.substr(at, end - at)), std::string(indent, ' '), indent);
        at = end + 1;
    }
    return out;
}

// Any occurrence counts, with or without a value.
bool CommandLine::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& given) { return given.first == name; });
}

// The last occurrence wins, so "--port A --port B" gives B. Returns nullopt when the name was
// never given.
std::optional<std::string> CommandLine::value(std::string_view name) const {
    std::optional<std::string> last;
    for (const auto& [given, value] : options) {
        if (given == name) {
            last = value;
        }
    }
    return last;
}

// Returns every occurrence in command-line order, empty values included.
std::vector<std::string> CommandLine::values(std::string_view name) const {
    std::vector<std::string> all;
    for (const auto& [given, value] : options) {
        if (given == name) {
            all.push_back(value);
        }
    }
    return all;
}

// Keeps only the first problem, since refuse ignores later ones, but the scan goes on so that a
// later --help or --version still wins. Plain words, "-", and everything after "--" become
// positional arguments.
CommandLine readCommandLine(std::span<const std::string> arguments, const ProgramFacts& facts) {
    CommandLine line;
    bool help = false;
    bool version = false;
    bool endOfOptions = false;
    auto refuse = [&](std::string problem) {
        if (line.problem.empty()) {
            line.problem = std::move(problem);
        }
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (endOfOptions || !word.starts_with('-') || word == "-") {
            line.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            endOfOptions = true;
            continue;
        }
        // Help and version are only noted here. The loop's end decides the answer: help comes
        // before version, and version before any problem.
        if (word == "--help" || word == "-h" || word == "-?") {
            help = true;
            continue;
        }
        if (word == "--version" || word == "-v") {
            version = true;
            continue;
        }
        const Option* option = nullptr;
        std::optional<std::string> attached;
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            // Without '=', equals is npos. npos - 2 then wraps to a huge count, which substr
            // clamps to the rest of the word.
            option = ownOption(facts, std::string_view(word).substr(2, equals - 2));
            if (equals != std::string::npos) {
                attached = word.substr(equals + 1);
            }
        } else if (word.size() == 2) {
            option = ownShortOption(facts, word[1]);
        }
        if (option != nullptr) {
            // Messages name the long form even when the short letter was typed.
            const std::string shown = "--" + std::string(option->name);
            std::string value;
            if (option->value.empty()) {
                if (attached) {
                    refuse(shown + " takes no value");
                }
            } else if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                // The next word is taken as the value even when it starts with '-'.
                value = arguments[++i];
            } else {
                refuse(shown + " needs a value (" + std::string(option->value) + ")");
            }
            // The option is recorded even after a refusal, with an empty value. Unless help or
            // version was given, the Refuse answer then stops the program from running on it.
            line.options.emplace_back(option->name, std::move(value));
            continue;
        }
        bool withEquals = false;
        // Qt options are skipped, not kept. A value-taking one also uses up the next word, so the
        // program never sees that word.
        if (const QtOption* qt = facts.qtOptions ? qtOption(word, withEquals) : nullptr) {
            if (qt->takesValue && !withEquals) {
                if (i + 1 < arguments.size()) {
                    ++i;
                } else {
                    refuse(word + " needs a value");
                }
            }
            continue;
        }
        // The message names the option without any "=value" part.
        refuse("unknown option " + word.substr(0, word.find('=')));
    }
    if (help) {
        line.answer = CommandLine::Answer::Help;
    } else if (version) {
        line.answer = CommandLine::Answer::Version;
    } else if (!line.problem.empty()) {
        line.answer = CommandLine::Answer::Refuse;
    } else if (facts.arguments.empty() && !line.arguments.empty()) {
        line.problem = "unexpected argument \"" + line.arguments.front() + "\"";
        line.answer = CommandLine::Answer::Refuse;
    }
    return line;
}

// Each option appears in brackets, then the words of facts.arguments, then "[Qt options]" when Qt
// options are taken. Continuation lines line up after "Usage: name ".
std::string usageText(const ProgramFacts& facts) {
    std::vector<std::string> items;
    for (const Option& option : facts.options) {
        std::string item = "[--" + std::string(option.name);
        if (!option.value.empty()) {
            item.append(" ").append(option.value);
        }
        items.push_back(item + "]");
    }
    for (const std::string& word : wordsOf(facts.arguments)) {
        items.push_back(word);
    }
    if (facts.qtOptions) {
        items.emplace_back("[Qt options]");
    }
    const std::string first = "Usage: " + std::string(facts.name) + " ";
    return wrapped(items, first, first.size());
}

std::string helpText(const ProgramFacts& facts) {
    std::vector<Option> rows(kBuiltIn.begin(), kBuiltIn.end());
    rows.insert(rows.end(), facts.options.begin(), facts.options.end());
    std::size_t column = 0;
    // The help column sits two blanks past the widest names, built-ins included, and is capped at
    // kLongestHelpColumn (28).
    for (const Option& row : rows) {
        column = std::max(column, optionNames(row).size() + 2);
    }
    column = std::min(column, kLongestHelpColumn);

    std::string out = usageText(facts) + wrapText(facts.description, 0) + "\nOptions:\n";
    for (const Option& row : rows) {
        const std::string names = optionNames(row);
        // Names that leave fewer than two blanks before the column stand on their own line, and
        // their help starts on the next line at the column. Example: with column 28, names 27 long
        // give 29 > 28.
        if (names.size() + 2 > column) {
            out += names + "\n" + wrapText(row.help, column);
            continue;
        }
        const std::string first = names + std::string(column - names.size(), ' ');
        out += wrapped(wordsOf(row.help), first, column);
    }
    if (facts.qtOptions) {
        out += "\nQt's own options, such as -platform offscreen or -style fusion, are taken too.\n";
    }
    return out;
}

std::optional<int> answerCommandLine(int argc, char** argv, const ProgramFacts& facts) {
    // Skips argv[0] when there is one; an argc of 0 gives an empty list.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLine line = readCommandLine(arguments, facts);
    const std::string name(facts.name);
    // Returns an exit code when the program should stop here: 0 for help or version, kUsageExit
    // for a refusal. Returns nullopt when the program should run on.
    switch (line.answer) {
        case CommandLine::Answer::Help:
            answer(stdout, helpText(facts));
            return 0;
        case CommandLine::Answer::Version:
            answer(stdout, name + " " + std::string(facts.version) + "\n");
            return 0;
        case CommandLine::Answer::Refuse:
            answer(stderr, name + ": " + line.problem + "\n" + usageText(facts) + name +
                               " --help says what each option does.\n");
            return kUsageExit;
        case CommandLine::Answer::Run:
            break;
    }
    return std::nullopt;
}

// Reads argv directly, without the option table. The last "--name value" or "--name=value" wins,
// and a bare "--name" as the final word is ignored.
std::optional<std::string> optionValue(int argc, char** argv, std::string_view name) {
    std::optional<std::string> value;
    const std::string flag = "--" + std::string(name);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == flag && i + 1 < argc) {
            value = argv[++i];
        } else if (argument.starts_with(flag + "=")) {
            value = std::string(argument.substr(flag.size() + 1));
        }
    }
    return value;
}

// Without --trace it returns nullptr with failed false. An empty path, or a failed TraceLog::open,
// writes the reason to stderr, sets failed, and also returns nullptr.
std::unique_ptr<link::TraceLog> traceFromCommandLine(int argc, char** argv,
                                                     std::string_view program, bool& failed) {
    failed = false;
    const auto path = optionValue(argc, argv, "trace");
    if (!path) {
        return nullptr;
    }
    std::string why;
    auto trace = path->empty() ? nullptr : link::TraceLog::open(*path, why);
    if (!trace) {
        const std::string text = std::string(program) + ": cannot write the trace " + *path + ": " +
                                 (path->empty() ? std::string("no file named") : why) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        failed = true;
    }
    return trace;
}

// Only the exact "--name" spelling counts; "--name=..." does not.
bool hasFlag(int argc, char** argv, std::string_view name) {
    const std::string flag = "--" + std::string(name);
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == flag) {
            return true;
        }
    }
    return false;
}

}  // namespace vfd::ui

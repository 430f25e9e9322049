// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/trace.h"

namespace vfd::ui {

// The exit status of a command line that is refused, as every tool gives it.
inline constexpr int kUsageExit = 2;

// One option of a program: a row of the table from which both its --help and the check of its
// command line are made, so that adding an option is adding a row.
struct Option {
    std::string_view name;        // "port", without the dashes
    std::string_view value = {};  // what it takes, "PORT"; empty for a switch that takes none
    std::string_view help = {};   // a sentence or a few; --help wraps it
    char shortName = '\0';        // 'o' for -o, when it has one
};

// What a program says about itself on the command line.
struct ProgramFacts {
    std::string_view name;         // "zoravel"
    std::string_view description;  // one or two sentences
    std::string_view version;
    std::span<const Option> options = {};  // its own, in the order --help lists them
    // What the usage shows after the options ("command [arguments]"); empty when the program
    // takes nothing but options, and then any other word is refused.
    std::string_view arguments = {};
    // A window program takes Qt's own options too (-platform offscreen, -style fusion), which
    // QApplication takes out of the arguments before the program reads them.
    bool qtOptions = true;
};

// A command line read against a program's table.
struct CommandLine {
    enum class Answer { Run, Help, Version, Refuse };
    Answer answer = Answer::Run;
    std::string problem;  // why it is refused: "unknown option --histroy"
    // The program's own options in the order given, by long name; a switch has an empty value.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> arguments;  // the words that are not options, in order

    bool has(std::string_view name) const;
    // The value given last.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
};

// Reads `arguments` (without the program's name). --help (-h, -?) and --version (-v) count
// wherever they stand; otherwise the first word that is not in the table, a missing value, a
// value given to a switch, or a word where the program takes none refuses the whole line.
// "--" ends the options: every word after it is an argument.
CommandLine readCommandLine(std::span<const std::string> arguments, const ProgramFacts& facts);

// "Usage: tymbrik [--station NAME] ... [Qt options]", wrapped, with a newline at the end.
std::string usageText(const ProgramFacts& facts);
// The usage, the description and every option with its help.
std::string helpText(const ProgramFacts& facts);

// `text` in lines of at most 79 columns, each `indent` blanks in; each line break in it is kept.
std::string wrapText(std::string_view text, std::size_t indent = 0);

// For a window program, before any window or display server is needed: answers --help and
// --version on standard output, refuses a command line that does not fit the program's table on
// standard error with the usage, and gives the exit code then; nothing when the program should
// start. Qt's own options are left in argv for QApplication to take.
std::optional<int> answerCommandLine(int argc, char** argv, const ProgramFacts& facts);

// The value of an option given as "--name VALUE" or "--name=VALUE"; the last one counts.
std::optional<std::string> optionValue(int argc, char** argv, std::string_view name);
// Whether "--name" stands among the arguments on its own.
bool hasFlag(int argc, char** argv, std::string_view name);

// The trace of "--trace FILE": nothing when it is not asked for. A file that cannot be written is
// said on standard error ("zoravel: cannot write the trace FILE: reason") and sets `failed`: a
// person who asked for a trace must not find out afterwards that nothing was kept.
std::unique_ptr<link::TraceLog> traceFromCommandLine(int argc, char** argv,
                                                     std::string_view program, bool& failed);

}  // namespace vfd::ui

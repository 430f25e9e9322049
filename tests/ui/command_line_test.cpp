// SPDX-License-Identifier: GPL-3.0-or-later
// A program's table of options decides both what its --help says and which command lines it
// takes; Qt's own options pass for a window program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/program_options.h"

namespace vfd::ui {
namespace {

using Answer = CommandLine::Answer;

constexpr Option kOptions[] = {
    {"port", "PORT", "The port the window starts with."},
    {"summary", {}, "Print the yield figures and exit."},
    {"output", "FILE", "The file to write.", 'o'},
};

ProgramFacts facts(std::string_view arguments = {}, bool qt = true) {
    return {"tool", "A tool for tests.", "1.0", kOptions, arguments, qt};
}

struct Case {
    const char* what;
    std::vector<std::string> words;
    Answer answer;
    const char* problem = "";
    bool takesArguments = false;
    bool window = true;
};

TEST(CommandLine, WhatTheTableDoesNotHoldIsRefusedAndTheRestIsTaken) {
    const Case cases[] = {
        {"nothing", {}, Answer::Run},
        {"an option and its value", {"--port", "Com 2"}, Answer::Run},
        {"a value after =", {"--port=Com 2", "--summary"}, Answer::Run},
        {"a short option", {"-o", "out.csv"}, Answer::Run},
        {"a value that looks like an option", {"--port", "--summary"}, Answer::Run},
        {"Qt's own options", {"-platform", "offscreen", "-style=fusion", "--reverse"}, Answer::Run},
        {"Qt's option before ours", {"-style", "fusion", "--port", "Com 1"}, Answer::Run},
        {"a misspelt option",
         {"--export-xslx", "out.xlsx"},
         Answer::Refuse,
         "unknown option --export-xslx"},
        {"an option the program does not have yet",
         {"--history", "UNIT-B"},
         Answer::Refuse,
         "unknown option --history"},
        {"an unknown option with its value",
         {"--colour=red"},
         Answer::Refuse,
         "unknown option --colour"},
        {"an unknown short option", {"-x"}, Answer::Refuse, "unknown option -x"},
        {"a stray word", {"--summary", "UNIT-B"}, Answer::Refuse, "unexpected argument \"UNIT-B\""},
        {"a word after --",
         {"--", "--summary"},
         Answer::Refuse,
         "unexpected argument \"--summary\""},
        {"a missing value", {"--summary", "--port"}, Answer::Refuse, "--port needs a value (PORT)"},
        {"a value for a switch", {"--summary=yes"}, Answer::Refuse, "--summary takes no value"},
        {"Qt's options in a program without a window",
         {"-platform", "offscreen"},
         Answer::Refuse,
         "unknown option -platform",
         false,
         false},
        {"words where the program takes them", {"ports", "--summary", "x"}, Answer::Run, "", true},
        {"help wins over what is wrong", {"--bogus", "-h"}, Answer::Help},
        {"-? is help too", {"-?"}, Answer::Help},
        {"the version", {"--port", "x", "-v"}, Answer::Version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line =
            readCommandLine(c.words, facts(c.takesArguments ? "command" : "", c.window));
        EXPECT_EQ(line.answer, c.answer);
        if (c.answer == Answer::Refuse) {
            EXPECT_EQ(line.problem, c.problem);
        }
    }
}

TEST(CommandLine, ValuesAreReadByTheirLongNamesTheLastOneCounting) {
    const CommandLine line = readCommandLine(
        std::vector<std::string>{"--port", "Com 1", "a", "-o", "x.csv", "--port=Com 2", "--", "-b"},
        facts("FILE..."));
    ASSERT_EQ(line.answer, Answer::Run) << line.problem;
    EXPECT_EQ(line.value("port"), "Com 2");
    EXPECT_EQ(line.values("port"), (std::vector<std::string>{"Com 1", "Com 2"}));
    EXPECT_EQ(line.value("output"), "x.csv");
    EXPECT_FALSE(line.has("summary"));
    EXPECT_EQ(line.arguments, (std::vector<std::string>{"a", "-b"}));
}

// Every row shows in the usage and in --help, and nothing runs past the width of a terminal.
TEST(CommandLine, TheUsageAndTheHelpAreMadeFromTheTable) {
    const std::string usage = usageText(facts("command [arguments]"));
    const std::string help = helpText(facts("command [arguments]"));
    EXPECT_EQ(usage,
              "Usage: tool [--port PORT] [--summary] [--output FILE] command [arguments]\n"
              "            [Qt options]\n");
    EXPECT_EQ(help.rfind(usage, 0), 0U);
    for (const char* part :
         {"  -h, --help", "  -v, --version", "  --port PORT", "The port the window starts with.",
          "  -o, --output FILE", "Qt's own options"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    std::istringstream lines(help + wrapText(std::string(60, 'x') + " " + std::string(30, 'y'), 4));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79U) << line;
    }
    EXPECT_EQ(helpText(facts({}, false)).find("Qt"), std::string::npos);
}

}  // namespace
}  // namespace vfd::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "device/settings_image.h"

namespace vfd::device {

// The option lists of the configuration window. The value stored in the settings image is the
// zero-based position of the chosen entry, so the order of these tables is part of the format.
struct OptionList {
    std::string_view name;     // the window's name for the list
    std::string_view caption;  // what the window calls it, and what a screen reader says
    std::span<const std::string_view> entries;
    int defaultPosition;
    // Beside each entry a plain name for scripts and JSON: lower case, no blanks and no
    // "(Default)" ("usa-europe" beside "USA/Eurpope  (Default)"). Only the stored lists have them.
    std::span<const std::string_view> keys = {};

    int size() const { return static_cast<int>(entries.size()); }
    bool has(int position) const { return position >= 0 && position < size(); }
    // The key of an entry; empty for a position the list does not have.
    std::string_view key(int position) const {
        return position >= 0 && position < static_cast<int>(keys.size())
                   ? keys[static_cast<std::size_t>(position)]
                   : std::string_view{};
    }
};

inline constexpr std::array<std::string_view, kCharacterSetCount> kCharEntries = {
    "USA/Eurpope  (Default)",
    "FRANCE",
    "GERMANY",
    "U.K",
    "DENMARK I",
    "SWEDEN",
    "ITALY",
    "SPAIN",
    "JAPAN",
    "NORWAY",
    "DENMARK II",
    "SLAVONIC/RUSSIA",
    "RUSSIA",
    "GREEK",
    "CZECH",
    "LATIVAIN"};
inline constexpr std::array<std::string_view, kCharacterSetCount> kCharKeys = {
    "usa-europe", "france", "germany", "uk",     "denmark-1", "sweden",
    "italy",      "spain",  "japan",   "norway", "denmark-2", "slavonic-russia",
    "russia",     "greek",  "czech",   "latvian"};

inline constexpr std::array<std::string_view, kEmulationCount> kCommandEntries = {
    "QV310",  "EPSON (Default)", "UTC/S",  "UTC/P", "AEDEX",
    "ADM788", "DSP800",          "CD5220", "EMAX",  "LogicControl"};
inline constexpr std::array<std::string_view, kEmulationCount> kCommandKeys = {
    "qv310",  "epson",  "utc-s",  "utc-p", "aedex",
    "adm788", "dsp800", "cd5220", "emax",  "logic-control"};

inline constexpr std::array<std::string_view, 2> kBaudRateEntries = {"9600,n,8,1 (Default)",
                                                                     "19200,n,8,1"};
inline constexpr std::array<std::string_view, 2> kBaudRateKeys = {"9600", "19200"};

inline constexpr std::array<std::string_view, 3> kPassthruEntries = {
    "None     (Default)", "with ESC/POS command", "without ESC/POS command"};
inline constexpr std::array<std::string_view, 3> kPassthruKeys = {"none", "with-esc-pos",
                                                                  "without-esc-pos"};

inline constexpr std::array<std::string_view, 11> kStandbyEntries = {"No Stand-by Status (Default)",
                                                                     "1 minute",
                                                                     "2 minutes",
                                                                     "3 minutes",
                                                                     "4 minutes",
                                                                     "5 minutes",
                                                                     "6 minutes",
                                                                     "7 minutes",
                                                                     "8 minutes",
                                                                     "9 minutes",
                                                                     "10 minutes"};
inline constexpr std::array<std::string_view, 11> kStandbyKeys = {
    "none",      "1-minute",  "2-minutes", "3-minutes", "4-minutes", "5-minutes",
    "6-minutes", "7-minutes", "8-minutes", "9-minutes", "10-minutes"};

// The computer's end of the line: not stored in a display, but listed the same way.
inline constexpr std::array<std::string_view, 2> kBaudEntries = {"9600,n,8,1", "19200,n,8,1"};

inline constexpr std::array<std::string_view, 8> kCommEntries = {
    "Com 1", "Com 2", "Com 3", "Com 4", "Com 5", "Com 6", "Com 7", "Com 8"};

inline constexpr OptionList kCharList{"Char", "Character Type", kCharEntries,
                                      SettingsImage::toByte(CharacterSet::UsaEurope), kCharKeys};
inline constexpr OptionList kCommandList{"Command", "Command Mode", kCommandEntries,
                                         SettingsImage::toByte(kFactoryEmulation), kCommandKeys};
inline constexpr OptionList kBaudRateList{"BaudRate", "BaudRate Select", kBaudRateEntries,
                                          SettingsImage::toByte(LineSpeed::Baud9600),
                                          kBaudRateKeys};
inline constexpr OptionList kPassthruList{"Passthru", "Passthru Mode", kPassthruEntries,
                                          SettingsImage::toByte(PassThrough::None), kPassthruKeys};
inline constexpr OptionList kStandbyList{"standby", "Time To enter Stand-by Status",
                                         kStandbyEntries, SettingsImage::toByte(StandBy::Never),
                                         kStandbyKeys};
inline constexpr OptionList kBaudList{"Baud", "Baud Rate", kBaudEntries, 0};
inline constexpr OptionList kCommList{"Comm", "Com Port Select", kCommEntries, 0};

// The order in which the window fills its lists at start-up.
inline constexpr std::array<const OptionList*, 7> kFillOrder = {
    &kCharList, &kCommandList,  &kBaudRateList, &kBaudList,
    &kCommList, &kPassthruList, &kStandbyList};

// How people spell entries that the lists spell otherwise. The lists' own texts stay as the
// windows have always shown them ("USA/Eurpope", "LATIVAIN", "U.K"); a script may write either.
struct OtherSpelling {
    const OptionList* list;
    int position;
    std::string_view spelling;
};
inline constexpr std::array<OtherSpelling, 9> kOtherSpellings = {{
    {&kCharList, 0, "USA/Europe"},
    {&kCharList, 0, "USA"},
    {&kCharList, 3, "U.K."},
    {&kCharList, 3, "UK"},
    {&kCharList, 4, "DENMARK 1"},
    {&kCharList, 10, "DENMARK 2"},
    {&kCharList, 15, "LATVIAN"},
    {&kCommandList, 9, "Logic Control"},
    {&kStandbyList, 0, "No Standby Status"},
}};

// Text as entries are compared: lower case, blanks trimmed, runs of blanks made one and
// "(Default)" left out, so that "none" finds "None     (Default)".
std::string comparableEntryText(std::string_view text);

// The position of the entry `text` names in `list`: the entry as the list spells it, without
// its "(Default)", its key, or another spelling of kOtherSpellings; case and blanks aside.
// -1 when it names none.
int entryPosition(const OptionList& list, std::string_view text);

// The welcome messages of a display as it leaves the factory, and of the window's defaults.
inline constexpr std::string_view kDefaultMessage1 = "*** VFD DISPLAY  ***";
inline constexpr std::string_view kDefaultMessage2 = "**HAVE A NICE DAY AND THANK YOU**";

// The list entry of a stored value; empty for a value the list does not have.
std::string_view caption(Emulation value);
std::string_view caption(CharacterSet value);
// The name without the list's "(Default)": "EPSON", "CD5220", "USA/Eurpope", "GERMANY".
std::string_view shortName(Emulation value);
std::string_view shortName(CharacterSet value);

// The stand-by list also takes typed text. Accepts an entry text, "n minute(s)" or a bare number,
// each for 0 to 10, and gives the list position; anything else gives -1.
int standbyPositionFromText(std::string_view text);

}  // namespace vfd::device

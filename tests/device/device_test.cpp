// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "device/date_stamp.h"
#include "device/option_lists.h"
#include "device/settings_file.h"
#include "device/settings_image.h"

namespace vfd::device {
namespace {

// Each date gives eight digits for year, month and day, and a check byte from them. In the first
// row 144 - 6 = 138, the check that the window tests answer with.
TEST(DateStamp, DigitsAndCheckByteForKnownDates) {
    struct Case {
        Date date;
        DateStamp stamp;
        std::uint8_t check;
    };
    const Case cases[] = {
        {{2026, 12, 6}, {2, 0, 2, 6, 1, 2, 0, 6}, 138},   // p = 12 * 12 = 144, d = 6
        {{2031, 3, 25}, {2, 0, 3, 1, 0, 3, 2, 5}, 23},    // p = 16 * 3 = 48, d = 25
        {{2026, 1, 9}, {2, 0, 2, 6, 0, 1, 0, 9}, 3},      // tens digits 0 for month and day
        {{2000, 12, 31}, {2, 0, 0, 0, 1, 2, 3, 1}, 209},  // p = 240
        {{2001, 11, 1}, {2, 0, 0, 1, 1, 1, 0, 1}, 208},   // p = 209
        {{2000, 13, 0}, {2, 0, 0, 0, 1, 3, 0, 0}, 255},   // p = 260 is held at 255
        {{2019, 5, 30}, {2, 0, 1, 9, 0, 5, 3, 0}, 20},    // p = 50, answer d - p
    };
    for (const auto& c : cases) {
        // The trace shows the date as one number, such as 20261206.
        SCOPED_TRACE(c.date.year * 10000 + c.date.month * 100 + c.date.day);
        EXPECT_EQ(dateStamp(c.date), c.stamp);
        EXPECT_EQ(downloadCheckByte(c.stamp), c.check);
    }
}

TEST(ImageAndBody, TheBodyIsTheImageWithoutItsMarker) {
    ImageBytes bytes{};
    // Each image byte holds its own index, so the body, which starts at image byte 1, reads 1 to
    // 126.
    for (int i = 0; i < kImageSize; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    const SettingsImage image(bytes);
    const BodyBytes body = image.body();
    EXPECT_EQ(body.front(), 1);
    EXPECT_EQ(body.back(), 126);
    for (const int index : {1, image_index::kCommand, image_index::kPassthru, 126}) {
        // bodyByte takes an image index, so body and image agree at the same index.
        EXPECT_EQ(bodyByte(body, index), image.at(index)) << index;
    }
    // An image built from a body has 0 as its marker.
    EXPECT_EQ(SettingsImage::fromBody(body).at(image_index::kMarker), 0);
    EXPECT_EQ(SettingsImage::fromBody(body).body(), body);
    // Index 0 is the marker and kImageSize is past the end; neither has a body offset.
    EXPECT_THROW(bodyOffset(0), std::out_of_range);
    EXPECT_THROW(bodyOffset(kImageSize), std::out_of_range);
}

TEST(TypedFields, ReadAndWriteTheirOwnImageBytes) {
    SettingsImage image;
    // Each setter stores the list position of its value at its own index, as the checks below
    // show.
    image.setEmulation(Emulation::Cd5220);
    image.setCharacterSet(CharacterSet::Russia);
    image.setLineSpeed(LineSpeed::Baud19200);
    image.setPassThrough(PassThrough::WithoutEscPos);
    image.setStandBy(StandBy::Longest);
    image.setScrollFlags(ScrollFlags::of(false, true));
    EXPECT_EQ(image.at(image_index::kCommand), 7);
    EXPECT_EQ(image.at(image_index::kCharSet), 12);
    EXPECT_EQ(image.at(image_index::kLineSpeed), 1);
    EXPECT_EQ(image.at(image_index::kPassthru), 2);
    EXPECT_EQ(image.at(image_index::kStandby), 10);
    EXPECT_EQ(image.at(image_index::kScrollFlags), ScrollFlags::kUpperLineHeld);
    EXPECT_EQ(caption(image.emulation()), "CD5220");
    EXPECT_EQ(caption(image.characterSet()), "RUSSIA");
    EXPECT_EQ(shortName(Emulation::Epson), "EPSON");
    // A value with no entry has an empty caption.
    EXPECT_EQ(caption(static_cast<Emulation>(10)), "");
}

TEST(TypedFields, AStoredEmulationOutsideTheListRunsTheFactoryOne) {
    // 7 has an entry, while 10 and 0xFF fall back to the factory emulation, which is Epson.
    EXPECT_EQ(emulationOf(7), Emulation::Cd5220);
    EXPECT_EQ(emulationOf(10), kFactoryEmulation);
    EXPECT_EQ(emulationOf(0xFF), Emulation::Epson);
}

TEST(ScrollFlags, EachHeldLineHasItsBitAndNothingAboveThemIsValid) {
    struct Case {
        std::uint8_t bits;
        bool valid, upper, lower;
    };
    // A set bit holds its line: bit 0 the upper line and bit 1 the lower one. 4 keeps both bits
    // clear, so both lines scroll, but it is still invalid.
    for (const Case c : {Case{0, true, true, true}, Case{1, true, false, true},
                         Case{2, true, true, false}, Case{3, true, false, false},
                         Case{4, false, true, true}, Case{0xFF, false, false, false}}) {
        const ScrollFlags flags{c.bits};
        EXPECT_EQ(flags.valid(), c.valid) << int{c.bits};
        EXPECT_EQ(flags.upperScrolls(), c.upper) << int{c.bits};
        EXPECT_EQ(flags.lowerScrolls(), c.lower) << int{c.bits};
        // of() is only checked for the four valid values, where it gives back the same bits.
        if (c.valid) {
            EXPECT_EQ(ScrollFlags::of(c.upper, c.lower), flags);
        }
    }
}

TEST(FactoryImage, HoldsTheFactoryEmulationAndBothWelcomeMessages) {
    const SettingsImage image = factoryImage();
    EXPECT_EQ(image.emulation(), Emulation::Epson);
    // Message 1 starts with '*'; message 2 has '*' at offset 32 and a zero after it.
    EXPECT_EQ(image.at(image_index::kMessage1), '*');
    EXPECT_EQ(image.at(image_index::kMessage2 + 32), '*');
    EXPECT_EQ(image.at(image_index::kMessage2 + 33), 0);
    EXPECT_EQ(image.at(image_index::kCharSet), 0);
}

TEST(SettingsFileBytes, ASaveKeepsWhatALongerFileHeldPastTheBody) {
    BodyBytes body{};
    body.fill(0x11);
    // With no old file the result is the body alone.
    EXPECT_EQ(formatSettingsFile(body, {}), std::vector<std::uint8_t>(kBodySize, 0x11));
    const std::vector<std::uint8_t> shorter(10, 0x22);
    // A shorter old file is not kept past the body: the result is kBodySize bytes.
    EXPECT_EQ(formatSettingsFile(body, shorter).size(), static_cast<std::size_t>(kBodySize));
    std::vector<std::uint8_t> longer(kBodySize + 3, 0x22);
    longer.back() = 0x33;
    // A longer old file keeps its bytes after the body, 0x22 right after it and 0x33 at the end.
    const auto saved = formatSettingsFile(body, longer);
    ASSERT_EQ(saved.size(), longer.size());
    EXPECT_EQ(saved[kBodySize - 1], 0x11);
    EXPECT_EQ(saved[kBodySize], 0x22);
    EXPECT_EQ(saved.back(), 0x33);
}

}  // namespace
}  // namespace vfd::device

namespace vfd::device {
namespace {

// The five lists whose positions are stored in the image.
constexpr std::array<const OptionList*, 5> kStoredLists = {
    &kCharList, &kCommandList, &kBaudRateList, &kPassthruList, &kStandbyList};

// A script names an entry as the window shows it, as people spell it, or by its key; each way
// leads back to the same position, and no spelling of one entry names another.
TEST(OptionLists, EveryEntryOfAStoredListIsFoundByItsTextItsKeyAndItsOtherSpellings) {
    for (const OptionList* list : kStoredLists) {
        SCOPED_TRACE(std::string(list->name));
        // Each entry needs a key at the same position.
        ASSERT_EQ(list->keys.size(), list->entries.size());
        for (int i = 0; i < list->size(); ++i) {
            const std::string_view entry = list->entries[static_cast<std::size_t>(i)];
            const std::string_view key = list->key(i);
            EXPECT_EQ(entryPosition(*list, entry), i) << entry;
            EXPECT_EQ(entryPosition(*list, key), i) << key;
            // A key is plain: lower case letters, digits and hyphens.
            EXPECT_TRUE(!key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            })) << key;
        }
    }
    // Every other spelling has to lead to its own position in its own list.
    for (const OtherSpelling& other : kOtherSpellings) {
        EXPECT_EQ(entryPosition(*other.list, other.spelling), other.position) << other.spelling;
    }
}

TEST(OptionLists, EntriesAreFoundWhateverTheirCaseBlanksAndDefaultMark) {
    struct Case {
        const OptionList* list;
        std::string_view text;
        int position;
    };
    // Case, extra blanks and the "(Default)" mark do not matter, and both the misspelt text and
    // the right spelling are found. A spelling from another list, part of an entry, or an empty
    // text gives -1.
    const Case cases[] = {
        {&kCharList, "USA/Eurpope  (Default)", 0},
        {&kCharList, "USA/Eurpope", 0},
        {&kCharList, "usa/europe", 0},
        {&kCharList, "USA/Europe (default)", 0},
        {&kCharList, "LATIVAIN", 15},
        {&kCharList, "Latvian", 15},
        {&kCharList, "  latvian ", 15},
        {&kCharList, "U.K", 3},
        {&kCharList, "uk", 3},
        {&kCharList, "Denmark 2", 10},
        {&kCharList, "denmark ii", 10},
        {&kCharList, "RUSSIA", 12},
        {&kCharList, "slavonic/russia", 11},
        {&kCommandList, "LogicControl", 9},
        {&kCommandList, "logic control", 9},
        {&kCommandList, "epson", 1},
        {&kCommandList, "Cd5220", 7},
        {&kPassthruList, "none", 0},
        {&kPassthruList, "None (default)", 0},
        {&kPassthruList, "With ESC/POS command", 1},
        {&kBaudRateList, "19200", 1},
        {&kBaudRateList, "9600,N,8,1", 0},
        {&kStandbyList, "no standby status", 0},
        {&kStandbyList, "10-minutes", 10},
        // Not entries: a spelling of another list, a part of an entry, nothing.
        {&kCharList, "epson", -1},
        {&kCharList, "DENMARK", -1},
        {&kCommandList, "USA/Europe", -1},
        {&kPassthruList, "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryPosition(*c.list, c.text), c.position) << c.list->name << " " << c.text;
    }
}

// The lists' own texts are what the windows show and what a file's reader sees: the other
// spellings are taken beside them and never replace them.
TEST(OptionLists, TheListsOwnTextsStayAsTheWindowsShowThem) {
    // The texts keep their spelling and blanks exactly as the window shows them.
    EXPECT_EQ(kCharEntries[0], "USA/Eurpope  (Default)");
    EXPECT_EQ(kCharEntries[3], "U.K");
    EXPECT_EQ(kCharEntries[15], "LATIVAIN");
    EXPECT_EQ(kCommandEntries[9], "LogicControl");
    EXPECT_EQ(kPassthruEntries[0], "None     (Default)");
}

}  // namespace
}  // namespace vfd::device

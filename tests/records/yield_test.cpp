// SPDX-License-Identifier: GPL-3.0-or-later
// The figures a supervisor asks for: units, first-pass and final yield, retests, the tests kept
// apart, the failing steps and the hours, from a shift counted by hand.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "records/record_store.h"
#include "records/yield.h"
#include "records_fixture.h"

namespace vfd::records {
namespace {

const QDateTime kShiftStart(QDate(2026, 12, 11), QTime(6, 0));

struct ShiftTest {
    int minute;          // after the shift's start
    const char* label;   // typed into Unit
    const char* serial;  // read from the display
    Verdict verdict;
    const char* code;
};

// Eleven units; the hand count: first pass 5 of 11 (U01, U03, U05, U08, U11), final 9 of 11
// (U06 and U10 never passed), 4 retests, one test ended early (no unit is counted from it), one
// judged test with no unit.
const ShiftTest kShift[] = {
    {0, "U01", "VD000101", Verdict::Passed, ""},
    {5, "U02", "VD000102", Verdict::Failed, "readback.mismatch"},
    {9, "U03", "VD000103", Verdict::Passed, ""},
    {14, "", "VD000104", Verdict::Failed, "visual.all-on"},  // a unit by its serial number
    {20, "U05", "VD000105", Verdict::Passed, ""},
    {31, "U02", "VD000102", Verdict::Passed, ""},  // retest: passes now
    {40, "U06", "", Verdict::Failed, "serial.no-answer"},
    {47, "U07", "VD000107", Verdict::Failed, "readback.mismatch"},
    {55, "U08", "VD000108", Verdict::Passed, ""},
    {61, "U09", "", Verdict::EndedEarly, "line.lost"},  // ended early: apart
    {66, "U09", "VD000109", Verdict::Failed, "readback.mismatch"},
    {70, "", "", Verdict::Failed, "identity.no-answer"},  // nobody knows which unit: apart
    {75, "U10", "VD000110", Verdict::Failed, "visual.all-off"},
    {80, "U07", "VD000107", Verdict::Passed, ""},   // retest: passes
    {92, "", "VD000104", Verdict::Passed, ""},      // retest of the serial
    {101, "U09", "VD000109", Verdict::Passed, ""},  // retest: passes
    {110, "U11", "VD000111", Verdict::Passed, ""},
};

ProductionRecord recordOf(const ShiftTest& t) {
    ProductionRecord r =
        testing::recordAt(kShiftStart.addSecs(60 * t.minute), t.verdict, QLatin1String(t.serial));
    r.unitLabel = QLatin1String(t.label);
    r.failureCode = failureCodeFromText(t.code).value_or(FailureCode::None);
    return r;
}

void expectTheHandCount(const YieldFigures& f) {
    EXPECT_EQ(f.tests, 17);
    EXPECT_EQ(f.units, 11);
    EXPECT_EQ(f.firstPassed, 5);
    EXPECT_EQ(f.finallyPassed, 9);
    EXPECT_EQ(f.retests, 4);
    EXPECT_EQ(f.endedEarly, 1);
    EXPECT_EQ(f.withoutIdentity, 1);
    EXPECT_EQ(f.failedTests, 7);
    ASSERT_TRUE(f.firstPassYield());
    EXPECT_NEAR(*f.firstPassYield(), 5.0 / 11, 1e-9);
    EXPECT_NEAR(*f.finalYield(), 9.0 / 11, 1e-9);
    EXPECT_EQ(f.pareto, (std::vector<ParetoBar>{{QStringLiteral("readback.mismatch"), 3},
                                                {QStringLiteral("identity.no-answer"), 1},
                                                {QStringLiteral("serial.no-answer"), 1},
                                                {QStringLiteral("visual.all-off"), 1},
                                                {QStringLiteral("visual.all-on"), 1}}));
    // Two hours of an eight-hour shift: every hour has its bucket, the empty ones too.
    ASSERT_EQ(f.bucketSize, BucketSize::Hour);
    ASSERT_EQ(f.buckets.size(), 8U);
    EXPECT_EQ(f.buckets[0], (Bucket{kShiftStart, 9, 8, 4}));
    EXPECT_EQ(f.buckets[1], (Bucket{kShiftStart.addSecs(3600), 8, 3, 1}));
    EXPECT_EQ(f.buckets[2].tests, 0);
    EXPECT_FALSE(f.buckets[2].firstPassYield());
}

TEST(Yield, AShiftGivesTheFiguresAPersonCountsByHand) {
    YieldTally tally(kShiftStart, kShiftStart.addSecs(8 * 3600));
    for (const ShiftTest& t : kShift) {
        tally.add(testRowOf(recordOf(t)));
    }
    expectTheHandCount(tally.figures());
}

TEST(Yield, TheStoreGivesTheSameFiguresForItsRangeOnly) {
    QTemporaryDir dir;
    RecordStore store(dir.filePath(QStringLiteral("records.sqlite")));
    ASSERT_TRUE(store.open().outcome.ok());
    // Kept out of order, and with a test on each side of the shift.
    std::vector<ProductionRecord> all;
    for (const ShiftTest& t : kShift) {
        all.push_back(recordOf(t));
    }
    std::reverse(all.begin(), all.end());
    all.push_back(testing::recordAt(kShiftStart.addMSecs(-1), Verdict::Failed, "VD000101"));
    all.push_back(testing::recordAt(kShiftStart.addSecs(8 * 3600), Verdict::Failed, "VD000103"));
    ASSERT_TRUE(store.addMany(all).ok());
    expectTheHandCount(store.figures(kShiftStart, kShiftStart.addSecs(8 * 3600)));
}

TEST(Yield, NothingTestedGivesNoYieldAndLongRangesCountByDay) {
    const YieldFigures none = YieldTally(kShiftStart, kShiftStart.addDays(1)).figures();
    EXPECT_EQ(none.units, 0);
    EXPECT_FALSE(none.firstPassYield());
    EXPECT_FALSE(none.finalYield());
    EXPECT_TRUE(none.pareto.empty());

    const QDateTime monday(QDate(2026, 12, 7), QTime(0, 0));
    YieldTally week(monday, monday.addDays(7));
    week.add({monday.addSecs(3600), QStringLiteral("U1"), Verdict::Failed,
              QStringLiteral("visual.all-off")});
    week.add({monday.addDays(3), QStringLiteral("U1"), Verdict::Passed, {}});
    week.add({monday.addDays(3).addSecs(60), QStringLiteral("U2"), Verdict::Passed, {}});
    const YieldFigures f = week.figures();
    ASSERT_EQ(f.bucketSize, BucketSize::Day);
    ASSERT_EQ(f.buckets.size(), 7U);
    EXPECT_EQ(f.buckets[0], (Bucket{monday, 1, 1, 0}));
    // U1's retest on Thursday is no unit of Thursday's; U2 is.
    EXPECT_EQ(f.buckets[3], (Bucket{monday.addDays(3), 2, 1, 1}));
    EXPECT_EQ(f.finallyPassed, 2);
    EXPECT_EQ(f.firstPassed, 1);
}

}  // namespace
}  // namespace vfd::records

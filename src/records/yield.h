// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "records/production_record.h"
#include "records/steps.h"

// The figures a supervisor asks for at the end of a shift: how many units were tested, how many
// passed the first time, how many in the end, and which failures came most often. Computed from
// the tests in time order, one at a time, so a year of them needs memory for its units only.
namespace vfd::records {

// One test as the figures see it.
struct TestRow {
    QDateTime started;
    // The unit's label, else its serial number; empty when the test named no unit.
    QString unit;
    Verdict verdict = Verdict::EndedEarly;
    // As stored: "readback.mismatch". A code from a newer program is counted under its text.
    QString failureCode;
};

// Tests and first-time passes in one hour (or one day) of the range, local time.
struct Bucket {
    QDateTime start;
    int tests = 0;        // every test started in it
    int units = 0;        // units whose first judged test of the range started in it
    int firstPassed = 0;  // of those, the ones whose first test passed

    std::optional<double> firstPassYield() const;
    bool operator==(const Bucket&) const = default;
};

// One bar of the failure chart: how many failed tests a failure code stands for.
struct ParetoBar {
    QString code;
    int failed = 0;
    bool operator==(const ParetoBar&) const = default;
};

enum class BucketSize { Hour, Day };

struct YieldFigures {
    QDateTime from;  // the range, from included, to not
    QDateTime to;

    int tests = 0;  // every test started in the range
    // Apart from the units: tests a line or the operator ended before a verdict, and judged
    // tests that named no unit (no label typed, no serial number read).
    int endedEarly = 0;
    int withoutIdentity = 0;
    // The units: each label (or, without one, each serial number) with a passed or failed test.
    int units = 0;
    int firstPassed = 0;    // units whose first judged test in the range passed
    int finallyPassed = 0;  // units whose last judged test in the range passed
    int retests = 0;        // judged tests of a unit after its first
    int failedTests = 0;

    std::vector<ParetoBar> pareto;  // the most frequent first; ties by code
    BucketSize bucketSize = BucketSize::Hour;
    std::vector<Bucket> buckets;  // in time order, every hour (day) of the range

    // Over the units; nothing before the first unit.
    std::optional<double> firstPassYield() const;
    std::optional<double> finalYield() const;
};

TestRow testRowOf(const ProductionRecord& record);
// A test as a table keeps it: the unit is the label, else the serial number; a verdict it does
// not know counts as ended early.
TestRow testRowFrom(const QDateTime& started, const QString& unitLabel, const QString& serialNumber,
                    const QString& verdict, const QString& failureCode);

// Hours for a range of up to two days, days beyond.
BucketSize bucketSizeFor(const QDateTime& from, const QDateTime& to);

// Takes the tests of a range in the order they started.
class YieldTally {
public:
    YieldTally(const QDateTime& from, const QDateTime& to);

    void add(const TestRow& row);
    YieldFigures figures() const;

private:
    struct UnitState {
        bool firstPassed = false;
        bool lastPassed = false;
    };
    qsizetype bucketOf(const QDateTime& started) const;

    YieldFigures figures_;
    QHash<QString, UnitState> units_;
    QHash<QString, int> failures_;
};

}  // namespace vfd::records

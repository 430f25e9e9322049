// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/yield.h"

#include <algorithm>

namespace vfd::records {

namespace {

// Seconds in an hour, used both to build the hour buckets and to find which hour a test falls in.
constexpr qint64 kSecondsPerHour = 3600;
// 172800 seconds; because bucketSizeFor compares with <=, a range of exactly two days still gets
// hour buckets.
constexpr qint64 kTwoDaysS = qint64{2} * 24 * kSecondsPerHour;
// A range of centuries would otherwise make a bar for each of its days.
constexpr qint64 kMostBuckets = 4000;

// No share when the whole is zero, so a range with no units shows no yield instead of dividing by
// zero; 3 of 4 gives 0.75.
std::optional<double> share(int part, int whole) {
    if (whole == 0) {
        return std::nullopt;
    }
    return static_cast<double>(part) / whole;
}

// Truncates to the start of the local hour, dropping minutes, seconds and milliseconds: 14:37:12
// local becomes 14:00:00 on the same local date.
QDateTime hourStart(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), 0));
}

}  // namespace

TestRow testRowOf(const ProductionRecord& record) {
    return {record.started, record.unit(), record.verdict,
            textOf(failureCodeText(record.failureCode))};
}

TestRow testRowFrom(const QDateTime& started, const QString& unitLabel, const QString& serialNumber,
                    const QString& verdict, const QString& failureCode) {
    // A unit label wins over the serial number; an unknown verdict text becomes EndedEarly, so the
    // test is counted in tests and endedEarly but never in units or failures.
    return {started, unitLabel.isEmpty() ? serialNumber : unitLabel,
            verdictFromText(verdict.toStdString()).value_or(Verdict::EndedEarly), failureCode};
}

std::optional<double> Bucket::firstPassYield() const {
    return share(firstPassed, units);
}

std::optional<double> YieldFigures::firstPassYield() const {
    return share(firstPassed, units);
}

std::optional<double> YieldFigures::finalYield() const {
    return share(finallyPassed, units);
}

BucketSize bucketSizeFor(const QDateTime& from, const QDateTime& to) {
    return from.secsTo(to) <= kTwoDaysS ? BucketSize::Hour : BucketSize::Day;
}

YieldTally::YieldTally(const QDateTime& from, const QDateTime& to) {
    figures_.from = from;
    figures_.to = to;
    figures_.bucketSize = bucketSizeFor(from, to);
    // An invalid, empty or backwards range keeps its bounds and bucket size but gets no buckets,
    // so bucketOf gives -1 for every row while add still counts the totals.
    if (!from.isValid() || !to.isValid() || to <= from) {
        return;
    }
    if (figures_.bucketSize == BucketSize::Hour) {
        // The first bucket starts at the hour holding `from`: from 09:30 to 11:00 gives buckets at
        // 09:00 and 10:00.
        for (QDateTime start = hourStart(from); start < to;
             start = start.addSecs(kSecondsPerHour)) {
            figures_.buckets.push_back({start});
        }
    } else {
        const QDate first = from.toLocalTime().date();
        // `to` is excluded, so one millisecond is taken off: a range that ends at midnight gets no
        // bucket for the day that begins there.
        const QDate last = to.addMSecs(-1).toLocalTime().date();
        // Beyond the limit no day buckets are made at all, rather than a cut-off list.
        if (first.daysTo(last) < kMostBuckets) {
            for (QDate day = first; day <= last; day = day.addDays(1)) {
                figures_.buckets.push_back({QDateTime(day, QTime(0, 0))});
            }
        }
    }
}

qsizetype YieldTally::bucketOf(const QDateTime& started) const {
    const auto& buckets = figures_.buckets;
    if (buckets.empty()) {
        return -1;
    }
    qint64 at = 0;
    if (figures_.bucketSize == BucketSize::Hour) {
        // Index is whole hours since the first bucket: first at 09:00, a test at 10:59 gives 7140
        // / 3600 = 1.
        const qint64 seconds = buckets.front().start.secsTo(started);
        at = seconds < 0 ? -1 : seconds / kSecondsPerHour;
    } else {
        // Counted on local dates, so a day of 23 or 25 hours still maps to one bucket.
        at = buckets.front().start.date().daysTo(started.toLocalTime().date());
    }
    return at >= 0 && at < static_cast<qint64>(buckets.size()) ? static_cast<qsizetype>(at) : -1;
}

void YieldTally::add(const TestRow& row) {
    // Every row counts here, including ended-early rows and rows outside every bucket.
    ++figures_.tests;
    const qsizetype bucket = bucketOf(row.started);
    Bucket* in = bucket >= 0 ? &figures_.buckets[static_cast<std::size_t>(bucket)] : nullptr;
    if (in != nullptr) {
        ++in->tests;
    }
    if (row.verdict == Verdict::EndedEarly) {
        ++figures_.endedEarly;
        return;
    }
    const bool passed = row.verdict == Verdict::Passed;
    if (!passed) {
        ++figures_.failedTests;
        // Failed tests count in the pareto even when they name no unit.
        ++failures_[row.failureCode];
    }
    if (row.unit.isEmpty()) {
        ++figures_.withoutIdentity;
        return;
    }
    auto unit = units_.find(row.unit);
    // The first judged test of a unit sets its first and last result and counts in the bucket of
    // that test.
    if (unit == units_.end()) {
        units_.insert(row.unit, {passed, passed});
        ++figures_.units;
        figures_.firstPassed += passed ? 1 : 0;
        figures_.finallyPassed += passed ? 1 : 0;
        if (in != nullptr) {
            ++in->units;
            in->firstPassed += passed ? 1 : 0;
        }
        return;
    }
    ++figures_.retests;
    // Adjusts by the change in the unit's last result: fail, pass, fail moves finallyPassed 0, 1,
    // 0.
    figures_.finallyPassed += (passed ? 1 : 0) - (unit->lastPassed ? 1 : 0);
    unit->lastPassed = passed;
}

YieldFigures YieldTally::figures() const {
    // The pareto is built on the copy, so figures_ keeps an empty pareto and repeated calls do not
    // pile bars up.
    YieldFigures out = figures_;
    for (auto it = failures_.cbegin(); it != failures_.cend(); ++it) {
        out.pareto.push_back({it.key(), it.value()});
    }
    std::sort(out.pareto.begin(), out.pareto.end(), [](const ParetoBar& a, const ParetoBar& b) {
        // Most failed tests first; equal counts fall back to ascending code text.
        return a.failed != b.failed ? a.failed > b.failed : a.code < b.code;
    });
    return out;
}

}  // namespace vfd::records

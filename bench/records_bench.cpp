// SPDX-License-Identifier: GPL-3.0-or-later
// How the station's records behave as they grow: fills a scratch store with N records through the
// store's own code (in transactions of 10,000, about 700 a day for three years at N = 1,000,000),
// then times what a station and a supervisor do with it:
//  - opening the store, as Tymbrik's start and an export do (the file closed cleanly),
//  - keeping one record (committed and synced, as after every test),
//  - the figures beneath Start (today's tests counted from the store, as at Tymbrik's start),
//  - opening the Results window on today (the window itself, offscreen: its records, figures,
//    tables and charts),
//  - a search for a serial number over every record,
//  - the figures of the last 30 days,
//  - a CSV export of every record, with the process's peak memory before and after.
//
//   QT_QPA_PLATFORM=offscreen build/bench/records_bench [N] [folder]
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "records/record_store.h"
#include "testtool/results_window.h"
#include "ui/operator_dialogs.h"

using namespace vfd::records;

namespace {

constexpr int kPerDay = 700;
constexpr int kBatch = 10000;

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A record as a station keeps it: every step, the answers, a unit label; one in twelve fails.
ProductionRecord sample(const QDateTime& started, int n) {
    ProductionRecord r = beginRecord(QStringLiteral("Station %1").arg(n % 4 + 1), started);
    r.hostName = QStringLiteral("bench-%1").arg(n % 4 + 1);
    r.operatorName = QStringLiteral("Operator %1").arg(n % 9);
    r.toolVersion = QStringLiteral("3.2");
    r.modelName = QStringLiteral("Option_EPSON_QV310");
    r.modelCaption = QStringLiteral("QV310(Wexlor)");
    r.port = QStringLiteral("com 1");
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.adapterSerial = QStringLiteral("A1B2C3");
    r.lineSettings = QStringLiteral("9600,n,8,1");
    r.unitLabel = QStringLiteral("U%1").arg(n, 8, 10, QLatin1Char('0'));
    r.serialNumber = QStringLiteral("VD%1").arg(n, 6, 36, QLatin1Char('0')).toUpper();
    r.serialReply = r.serialNumber;
    r.serialReplyHex = QStringLiteral("5644303030303031");
    r.identityReply = QStringLiteral("PID:3524 | PID:3524");
    r.identityReplyHex = QStringLiteral("5049443A33353234 5049443A33353234");
    const bool fails = n % 12 == 0;
    qint64 at = 2;
    for (int s = 0; s < kStepCount; ++s) {
        StepResult& step = r.steps[static_cast<std::size_t>(s)];
        step.outcome = StepOutcome::Passed;
        step.startMs = at;
        step.durationMs = 150 + s * 40;
        at += step.durationMs + 10;
    }
    r.step(Step::FactoryDownload).imageOrigin = QStringLiteral("factory settings");
    r.step(Step::FactoryDownload).imageSha256 = QString(64, QLatin1Char('a'));
    r.step(Step::TestImage).imageOrigin = QStringLiteral("test image");
    r.step(Step::TestImage).imageSha256 = QString(64, QLatin1Char('b'));
    r.step(Step::DefaultDownload).imageOrigin = QStringLiteral("model default");
    r.step(Step::DefaultDownload).imageSha256 = QString(64, QLatin1Char('c'));
    if (fails) {
        r.step(Step::TestImage).outcome = StepOutcome::Failed;
        r.step(Step::TestImage).code = FailureCode::ReadBackMismatch;
        r.step(Step::TestImage).detail = QStringLiteral("3 bytes differ");
        r.step(Step::DefaultDownload) = {};
        r.readBackMismatches = QStringLiteral("7 8 12");
        r.failureCode = FailureCode::ReadBackMismatch;
    }
    r.verdict = fails ? Verdict::Failed : Verdict::Passed;
    r.ending = fails ? QStringLiteral("Error!") : QStringLiteral("OK!");
    endRecord(r, at, started.addMSecs(at));
    return r;
}

double timeMs(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The median of a few runs, for the quick ones.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(timeMs(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir scratch(argc > 2
                              ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/records-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/records-bench-XXXXXX"));
    const QString path = scratch.filePath(QStringLiteral("records.sqlite"));
    const QDateTime now = QDateTime::currentDateTime();
    // The newest record is a minute ago; the others go back kPerDay a day.
    const qint64 stepS = 24 * 3600 / kPerDay;

    std::printf("records_bench: %d records in %s\n", count, qPrintable(path));
    double fillS = 0;
    {
        RecordStore store(path);
        if (!store.open().outcome.ok()) {
            std::fprintf(stderr, "records_bench: cannot make %s\n", qPrintable(path));
            return 1;
        }
        QElapsedTimer fill;
        fill.start();
        std::vector<ProductionRecord> batch;
        for (int n = 0; n < count; ++n) {
            batch.push_back(sample(now.addSecs(-60 - stepS * (count - 1 - n)), n));
            if (static_cast<int>(batch.size()) == kBatch || n == count - 1) {
                const StoreOutcome added = store.addMany(batch);
                if (!added.ok()) {
                    std::fprintf(stderr, "records_bench: %s\n", qPrintable(added.systemWords));
                    return 1;
                }
                batch.clear();
            }
        }
        fillS = static_cast<double>(fill.elapsed()) / 1000.0;
    }
    const double sizeMiB = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("  filled in %.1f s; the file is %.0f MiB\n", fillS, sizeMiB);

    auto store = std::make_unique<RecordStore>(path);
    const double openMs = timeMs([&] { store->open(); });
    store.reset();
    const double openAgainMs = medianMs(5, [&] {
        RecordStore again(path);
        again.open();
    });
    store = std::make_unique<RecordStore>(path);
    store->open();
    int next = count;
    const double keepMs = medianMs(21, [&] { store->add(sample(now, next++)); });
    const QDateTime midnight(now.date(), QTime(0, 0));
    const double countsMs = medianMs(5, [&] {
        YieldTally tally(midnight, midnight.addDays(1));
        store->forEachTest(midnight, midnight.addDays(1),
                           [&tally](const TestRow& row) { tally.add(row); });
    });
    vfd::ui::QtOperatorDialogs dialogs(nullptr, QStringLiteral("records_bench"));
    const double resultsMs = medianMs(5, [&] {
        vfd::testtool::ResultsWindow window(*store, dialogs);
        window.show();
        QCoreApplication::processEvents();
    });
    const QString wanted = sample(now, count / 3).serialNumber;
    std::size_t found = 0;
    const double searchMs = medianMs(5, [&] { found = store->find({{}, {}, wanted}, 500).size(); });
    YieldFigures month;
    const double monthMs =
        medianMs(3, [&] { month = store->figures(midnight.addDays(-29), midnight.addDays(1)); });
    const long peakBefore = peakKiB();
    const QString csv = scratch.filePath(QStringLiteral("all.csv"));
    Exported exported;
    const double exportMs =
        timeMs([&] { exported = store->exportRecords({}, ExportFormat::Csv, csv); });
    const long peakAfter = peakKiB();

    std::printf("  open the store (first, then again)   %8.1f ms %8.1f ms\n", openMs, openAgainMs);
    std::printf("  keep one record                      %8.2f ms\n", keepMs);
    std::printf("  today's figures beneath Start        %8.2f ms\n", countsMs);
    std::printf("  open the Results window on today     %8.2f ms\n", resultsMs);
    std::printf("  search one serial number (%zu found)  %8.1f ms\n", found, searchMs);
    std::printf("  figures of 30 days (%d tests)    %8.1f ms\n", month.tests, monthMs);
    std::printf("  CSV of every record (%lld, %.0f MiB)  %8.1f s, peak memory %ld -> %ld MiB\n",
                static_cast<long long>(exported.records),
                static_cast<double>(QFileInfo(csv).size()) / (1024.0 * 1024.0), exportMs / 1000.0,
                peakBefore / 1024, peakAfter / 1024);
    return exported.outcome.ok() ? 0 : 1;
}

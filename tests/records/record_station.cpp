// SPDX-License-Identifier: GPL-3.0-or-later
// A station in a process of its own, for the tests that need one: a store that is killed, a
// store opened as another user, two stations sending to one server at once.
//   record_station open DB                          prints the outcome of opening DB
//   record_station add DB COUNT STATION             adds COUNT records (0: until killed)
//   record_station sync DB CONNINFO COUNT STATION   adds COUNT records, sending after each
//   record_station fill DB FILLER                   fills the disk with FILLER and reports what
//                                                   ready() and add() say, and again once it
//                                                   is removed
//   record_station shift DB STATION                 keeps a morning's shift of today, for the
//                                                   screenshots: retests, failures of several
//                                                   steps, one ended early, one with no unit
// Each key is printed once its add() has returned.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "records/line_sync.h"
#include "records/record_store.h"

using namespace vfd::records;

namespace {

const char* statusName(StoreStatus s) {
    switch (s) {
        case StoreStatus::Ok:
            return "ok";
        case StoreStatus::FolderNotWritable:
            return "folder-not-writable";
        case StoreStatus::DiskFull:
            return "disk-full";
        case StoreStatus::Damaged:
            return "damaged";
        case StoreStatus::Missing:
            return "missing";
        case StoreStatus::Other:
            return "other";
    }
    return "?";
}

ProductionRecord sample(const QString& station, int n) {
    ProductionRecord r = beginRecord(station);
    r.modelName = QStringLiteral("Option_EPSON_QV310");
    r.modelCaption = QStringLiteral("QV310(Wexlor)");
    r.port = QStringLiteral("Com 1");
    r.lineSettings = QStringLiteral("9600,n,8,1");
    r.serialNumber = QStringLiteral("%1-%2").arg(station).arg(n, 6, 10, QLatin1Char('0'));
    r.step(Step::Identity).outcome = StepOutcome::Passed;
    r.verdict = n % 7 == 0 ? Verdict::Failed : Verdict::Passed;
    r.ending = r.verdict == Verdict::Passed ? QStringLiteral("OK!") : QStringLiteral("Error!");
    endRecord(r, 3400);
    return r;
}

// One test of a shift: unit, start and how it ended; the steps after a failed one are not run.
ProductionRecord shiftTest(const QString& station, const QDateTime& started, const QString& unit,
                           FailureCode code) {
    ProductionRecord r = beginRecord(station, started);
    r.modelName = QStringLiteral("Option_EPSON_QV310");
    r.modelCaption = QStringLiteral("QV310(Wexlor)");
    r.port = QStringLiteral("Com 1");
    r.lineSettings = QStringLiteral("9600,n,8,1");
    r.operatorName = QStringLiteral("Ada");
    r.unitLabel = unit;
    r.serialNumber = unit.isEmpty() ? QString() : QStringLiteral("VD") + unit.mid(2);
    const Step failedAt = code == FailureCode::IdentityNoAnswer   ? Step::Identity
                          : code == FailureCode::SerialShort      ? Step::SerialNumber
                          : code == FailureCode::VisualAllOn      ? Step::VisualTest
                          : code == FailureCode::VisualAllOff     ? Step::VisualTest
                          : code == FailureCode::ReadBackMismatch ? Step::TestImage
                                                                  : Step::DefaultDownload;
    qint64 at = 0;
    bool reached = true;
    for (int s = 1; s < kStepCount; ++s) {
        StepResult& step = r.step(static_cast<Step>(s));
        if (!reached) {
            break;
        }
        step.startMs = at;
        step.durationMs = s == static_cast<int>(Step::VisualTest) ? 2500 : 300;
        at += step.durationMs;
        if (code != FailureCode::None && static_cast<Step>(s) == failedAt) {
            step.outcome =
                code == FailureCode::LineLost ? StepOutcome::EndedEarly : StepOutcome::Failed;
            step.code = code;
            reached = false;
        } else {
            step.outcome = StepOutcome::Passed;
        }
    }
    r.failureCode = code;
    r.verdict = code == FailureCode::None       ? Verdict::Passed
                : code == FailureCode::LineLost ? Verdict::EndedEarly
                                                : Verdict::Failed;
    r.ending = r.verdict == Verdict::Passed   ? QStringLiteral("OK!")
               : r.verdict == Verdict::Failed ? QStringLiteral("Error!")
                                              : QStringLiteral("Test not finished!");
    endRecord(r, at + 200, started.addMSecs(at + 200));
    return r;
}

int keepShift(RecordStore& store, const QString& station) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date(), QTime(0, 0));
    // From six in the morning when it is past eight, else from midnight; until now.
    const QDateTime from = now.time() >= QTime(8, 0) ? midnight.addSecs(6 * 3600) : midnight;
    const qint64 span = std::max<qint64>(from.secsTo(now) - 60, 60);
    constexpr int kTests = 64;
    // A failure now and then, most of them dead dots; a failed unit comes back a few tests on.
    const FailureCode failures[] = {
        FailureCode::VisualAllOn,      FailureCode::ReadBackMismatch, FailureCode::VisualAllOn,
        FailureCode::IdentityNoAnswer, FailureCode::VisualAllOn,      FailureCode::SerialShort,
        FailureCode::VisualAllOff,     FailureCode::ReadBackMismatch, FailureCode::VisualAllOn};
    std::vector<QString> comeBack;
    int nextUnit = 1001;
    int failed = 0;
    std::vector<ProductionRecord> kept;
    for (int n = 0; n < kTests; ++n) {
        const QDateTime started = from.addSecs(span * n / kTests);
        QString unit;
        if (n % 3 == 2 && !comeBack.empty()) {
            unit = comeBack.front();
            comeBack.erase(comeBack.begin());
        } else {
            unit = QStringLiteral("U-%1").arg(nextUnit++);
        }
        FailureCode code = FailureCode::None;
        if (n == 40) {
            code = FailureCode::LineLost;
        } else if (n == 23) {
            unit.clear();
        } else if ((n * 7) % 10 == 3 && failed < 9) {
            code = failures[failed++];
            comeBack.push_back(unit);
        }
        kept.push_back(shiftTest(station, started, unit, code));
    }
    return store.addMany(kept).ok() ? 0 : 1;
}

int fail(const OpenResult& opened) {
    std::printf("%s %s\n", statusName(opened.outcome.status),
                qPrintable(opened.outcome.systemWords));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: record_station open|add|sync DB ...\n");
        return 2;
    }
    const QString mode = args[1];
    RecordStore store(args[2]);
    const OpenResult opened = store.open();
    if (mode == QLatin1String("open")) {
        if (!opened.outcome.ok()) {
            return fail(opened);
        }
        const StoreOutcome added = store.add(sample(QStringLiteral("probe"), 1));
        std::printf("%s %s\n", statusName(added.status), qPrintable(added.systemWords));
        return added.ok() ? 0 : 1;
    }
    if (!opened.outcome.ok()) {
        return fail(opened);
    }
    if (mode == QLatin1String("shift") && args.size() == 4) {
        return keepShift(store, args[3]);
    }
    if (mode == QLatin1String("add") && args.size() == 5) {
        const int count = args[3].toInt();
        for (int n = 1; count == 0 || n <= count; ++n) {
            const ProductionRecord r = sample(args[4], n);
            if (!store.add(r).ok()) {
                return 1;
            }
            std::printf("%s\n", qPrintable(r.key));
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == QLatin1String("sync") && args.size() == 6) {
        LineSync sync(store, args[3]);
        const int count = args[4].toInt();
        for (int n = 1; n <= count; ++n) {
            const ProductionRecord r = sample(args[5], n);
            if (!store.add(r).ok()) {
                return 1;
            }
            std::printf("%s\n", qPrintable(r.key));
            sync.syncNow();
        }
        // What could not go at once goes now; a server that stays away ends the wait.
        QElapsedTimer waited;
        waited.start();
        SyncOutcome last = sync.syncNow();
        while (!last.ok() && waited.elapsed() < 20000) {
            QThread::msleep(200);
            last = sync.syncNow();
        }
        std::printf("waiting %d\n", last.waiting);
        return last.ok() ? 0 : 1;
    }
    if (mode == QLatin1String("fill") && args.size() == 4) {
        if (!store.add(sample(QStringLiteral("fill"), 1)).ok()) {
            return 1;
        }
        QFile filler(args[3]);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return 1;
        }
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) > 0) {
        }
        // What is left of a block no longer fits: the last bytes go one by one.
        while (filler.write("x", 1) == 1) {
        }
        filler.close();
        std::printf("ready %s\n", statusName(store.ready().status));
        const StoreOutcome full = store.add(sample(QStringLiteral("fill"), 2));
        std::printf("add %s %s\n", statusName(full.status), qPrintable(full.systemWords));
        filler.remove();
        std::printf("after %s\n", statusName(store.add(sample(QStringLiteral("fill"), 3)).status));
        std::printf("kept %d\n", static_cast<int>(store.last(100).size()));
        return 0;
    }
    std::fprintf(stderr, "usage: record_station open|add|sync|fill DB ...\n");
    return 2;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimeZone>

#include "records/production_record.h"

namespace vfd::records::testing {

// A record with every field set, the texts holding what CSV and SQL must keep apart: commas,
// quotes, line breaks, non-ASCII letters.
inline ProductionRecord fullRecord(const QString& serial = QStringLiteral("VD000001")) {
    // The key comes from newRecordKey() on each call and is not taken from the caller; the serial
    // argument changes only serialNumber, serialReply and serialReplyHex.
    ProductionRecord r;
    r.key = newRecordKey();
    // An offset of +05:30 tells a kept offset from one made up on reading.
    const QTimeZone zone(5 * 3600 + 30 * 60);
    // Milliseconds and a non-local offset are both set, so a comparison after a round trip through
    // a store or CSV fails if either is dropped.
    r.started = QDateTime(QDate(2026, 12, 11), QTime(9, 14, 3, 250), zone);
    // Ended is 3412 ms after started, the same figure given to durationMs below, so the two stay
    // consistent with each other.
    r.ended = r.started.addMSecs(3412);
    r.station = QStringLiteral("Station 3, \"north\" bay");
    r.modelName = QStringLiteral("Option_CD5220_NR400_CD5220_RUSSIA");
    r.modelCaption = QStringLiteral("(CD5220 mode)NR-400(RUSSIA+CD5220)");
    r.port = QStringLiteral("Com 3");
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.adapterSerial = QStringLiteral("A1B2C3");
    r.lineSettings = QStringLiteral("9600,n,8,1");
    r.hostName = QStringLiteral("bench-7");
    r.operatorName = QStringLiteral("Zoë O'Neill");
    r.toolVersion = QStringLiteral("3.1");
    r.unitLabel = QStringLiteral("=U-0042, \"left\"");
    r.settingsFile = QStringLiteral("/srv/line/shop, \"north\".vfd");
    r.settingsFileSha256 = sha256Text("shop");
    // Each call fills one StepResult through the reference r.step(s) returns, so the writes land
    // in r itself; code defaults to None for steps that carry no failure.
    auto step = [&](Step s, StepOutcome outcome, qint64 start, qint64 took, const QString& detail,
                    FailureCode code = FailureCode::None) {
        StepResult& result = r.step(s);
        result.outcome = outcome;
        result.code = code;
        result.startMs = start;
        result.durationMs = took;
        result.detail = detail;
    };
    // Start times rise from step to step (2, 900, 1550, 1600, 4100); the history window test reads
    // TestImage's 4100 back as "4100 ms".
    step(Step::FactoryDownload, StepOutcome::Passed, 2, 160,
         QStringLiteral("Download O.K ! Please restart VFD!"));
    // Image origin and hash are set after the lambda because it takes no parameters for them; only
    // the two image steps carry them.
    r.step(Step::FactoryDownload).imageOrigin = QStringLiteral("factory settings");
    r.step(Step::FactoryDownload).imageSha256 = sha256Text("factory");
    step(Step::Identity, StepOutcome::Passed, 900, 650, {});
    step(Step::SerialNumber, StepOutcome::Passed, 1550, 40, {});
    // NotJudged is a third outcome beside Passed and Failed, so every outcome value appears in one
    // record.
    step(Step::VisualTest, StepOutcome::NotJudged, 1600, 2500, {});
    // TestImage is the only failed step; its code matches the record's failureCode set further
    // down, and its detail mixes a semicolon, quotes, a non-ASCII letter and a minus sign.
    step(Step::TestImage, StepOutcome::Failed, 4100, 400,
         QStringLiteral("3 bytes differ; Größe \"x\", -1"), FailureCode::ReadBackMismatch);
    r.step(Step::TestImage).imageOrigin = QStringLiteral("test image");
    r.step(Step::TestImage).imageSha256 = sha256Text("test");
    r.identityReply = QStringLiteral("PID:3524 | PID:3524");
    // This hex text is given literally, while serialReplyHex is computed with hexText from the
    // serial's bytes.
    r.identityReplyHex = QStringLiteral("5049443A33353234 5049443A33353234");
    r.serialReply = serial;
    // hexText takes unsigned bytes, so the Latin-1 chars of the QByteArray are reinterpreted as
    // uint8 over the same memory and length.
    const QByteArray serialBytes = serial.toLatin1();
    r.serialReplyHex = hexText(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(serialBytes.constData()),
        static_cast<std::size_t>(serialBytes.size())));
    r.readBackMismatches = QStringLiteral("7 8 12");
    r.failureCode = FailureCode::ReadBackMismatch;
    // Verdict, failure code and ending all agree with the failed TestImage step.
    r.verdict = Verdict::Failed;
    r.ending = QStringLiteral("Error!");
    r.serialNumber = serial;
    r.durationMs = 3412;
    return r;
}

// A plain record of the given verdict started at `when`.
inline ProductionRecord recordAt(const QDateTime& when, Verdict verdict, const QString& serial = {},
                                 const QString& station = QStringLiteral("S1")) {
    // beginRecord supplies the key and start; the record is ended one second after `when`, so
    // every record built here has an end after its start.
    ProductionRecord r = beginRecord(station, when);
    r.verdict = verdict;
    r.serialNumber = serial;
    endRecord(r, 1000, when.addSecs(1));
    return r;
}

// A file that cannot be opened gives an empty array with no error of its own; callers then see the
// parse of nothing.
inline QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An open failure is silent and the count written is not checked.
inline void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
    }
}

}  // namespace vfd::records::testing

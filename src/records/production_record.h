// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "records/steps.h"

namespace vfd::records {

struct StepResult {
    StepOutcome outcome = StepOutcome::NotRun;
    FailureCode code = FailureCode::None;
    // Milliseconds after the test's start, and how long the step took; -1 where not known (a
    // step not run, or a record kept before steps were timed).
    qint64 startMs = -1;
    qint64 durationMs = -1;
    QString detail;  // what the message window said about it, if anything
    // The downloads: where the image came from ("factory settings", "test image", "model
    // default", or the settings file's path) and the SHA-256 of the 126 bytes sent, in hex.
    QString imageOrigin;
    QString imageSha256;

    bool operator==(const StepResult&) const = default;
};

// How a unit was known to its record: the label typed or scanned before its test, else the
// serial number its display reported, else not at all.
enum class UnitIdentity { Label, SerialNumber, None };

// What one screen test left behind. Every text is as the operator saw it, with the bytes a
// display sent made safe to keep (safeText); what the display sent is kept beside as hex.
struct ProductionRecord {
    QString key;  // a UUID, unique across every station of the line
    // Both carry the station's offset from UTC at that moment, so that the local time the
    // operator saw and the instant can both be given back.
    QDateTime started;
    QDateTime ended;
    QString station;
    QString hostName;      // the computer the station ran on
    QString operatorName;  // who tested, as typed in "Operator"
    QString toolVersion;   // Tymbrik's version
    QString modelName;     // the option's object name, e.g. "Option_EPSON_QV310"
    QString modelCaption;  // e.g. "QV310(Wexlor)"
    QString port;          // as chosen, e.g. "Com 3"
    QString device;        // what the port stood for, e.g. "/dev/ttyUSB0"
    QString adapterSerial;
    QString lineSettings;        // e.g. "9600,n,8,1"
    QString unitLabel;           // typed or scanned into "Unit" before the test
    QString settingsFile;        // the settings file loaded for a File Setting option, as chosen
    QString settingsFileSha256;  // of the whole file as it was loaded
    std::array<StepResult, kStepCount> steps{};
    // The identity answers and the serial-number answer as they came (safeText), and their
    // bytes in hex; two identity answers are kept apart by " | " and a blank respectively.
    QString identityReply;
    QString identityReplyHex;
    QString serialReply;
    QString serialReplyHex;
    QString readBackMismatches;  // the image indexes that came back changed: "7 8 12"
    // A test that did not pass: the exchange of the step that ended it, the bytes each way in
    // hexadecimal, capped ("open 9600,n,8,1; write 1D 49 02; read 50 49 44; close").
    QString failedExchange;
    Verdict verdict = Verdict::EndedEarly;
    FailureCode failureCode = FailureCode::None;  // the code of the step that failed
    QString ending;  // how it ended: "OK!", "line lost", "Exit pressed", "file missing", ...
    QString serialNumber;
    qint64 durationMs = 0;

    StepResult& step(Step s) { return steps[static_cast<std::size_t>(s)]; }
    const StepResult& step(Step s) const { return steps[static_cast<std::size_t>(s)]; }
    UnitIdentity unitIdentity() const;
    // The unit's name for counting: the label, else the serial number; empty when neither.
    QString unit() const;

    bool operator==(const ProductionRecord&) const;
};

// A record for a test starting now on this station: a new key and the start time. The end
// time, the duration and everything the test learns are the caller's to fill in.
ProductionRecord beginRecord(const QString& station,
                             const QDateTime& now = QDateTime::currentDateTime());
// Sets the end time and the duration, measured by the caller on a monotonic clock.
void endRecord(ProductionRecord& record, qint64 durationMs,
               const QDateTime& now = QDateTime::currentDateTime());

// This computer's name, the station's name unless the operator gives another.
QString defaultStationName();
QString newRecordKey();

// A text safe to keep and to hand on: every control character (below 0x20, 0x7F, and the C1
// codes 0x80 to 0x9F) is written as \xNN, so that no zero byte, line break or terminal escape
// from a display reaches a file, a spreadsheet or a database as it is. Applying it twice gives
// the same text.
QString safeText(const QString& text);
// Bytes as upper-case hex pairs without blanks: "5049443A".
QString hexText(std::span<const std::uint8_t> bytes);
// The SHA-256 of the bytes in lower-case hex, as sha256sum prints it.
QString sha256Text(const QByteArray& bytes);

// A moment as this station's local time with its offset from UTC fixed, the form records keep.
QDateTime stationTime(const QDateTime& moment);
// The two texts stored for a moment, both ISO 8601 with milliseconds:
// "2026-12-11T09:14:03.250Z" and "2026-12-11T10:14:03.250+01:00". The UTC form sorts in time
// order as text, which the queries rely on.
QString utcText(const QDateTime& moment);
QString localText(const QDateTime& moment);
// The moment of a local text with offset (the UTC text is accepted too); invalid when it is
// neither.
QDateTime fromStoredText(const QString& text);

// The stored words as QString, for the columns and the windows.
QString textOf(std::string_view words);
std::string_view unitIdentityText(UnitIdentity identity);

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/production_record.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include "device/hex.h"

namespace vfd::records {

namespace {

// Builds and formats the records a station keeps. beginRecord gives a record a fresh UUID key, a
// start time with the station's offset fixed, and station and host names passed through safeText;
// endRecord later sets the end time and the duration. safeText escapes control characters so that
// text from a display can be stored. utcText and localText write the two stored time texts, and
// fromStoredText reads them back, refusing a text without an offset. Equality also compares UTC
// offsets, so a record read back matches the one written only if its local time came back as well.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

// The label wins whenever it is set, even when a serial number is known too; unit() picks the name
// in the same order.
UnitIdentity ProductionRecord::unitIdentity() const {
    if (!unitLabel.isEmpty()) {
        return UnitIdentity::Label;
    }
    return serialNumber.isEmpty() ? UnitIdentity::None : UnitIdentity::SerialNumber;
}

QString ProductionRecord::unit() const {
    return unitLabel.isEmpty() ? serialNumber : unitLabel;
}

bool ProductionRecord::operator==(const ProductionRecord& other) const {
    // Two moments are the same record's only with the same offset too: the local time the
    // operator saw is part of what is kept.
    auto sameMoment = [](const QDateTime& a, const QDateTime& b) {
        // QDateTime equality compares instants only: 10:00+01:00 equals 09:00Z, and the offset
        // check is what tells them apart.
        return a == b && a.offsetFromUtc() == b.offsetFromUtc();
    };
    return key == other.key && sameMoment(started, other.started) &&
           sameMoment(ended, other.ended) && station == other.station &&
           hostName == other.hostName && operatorName == other.operatorName &&
           toolVersion == other.toolVersion && modelName == other.modelName &&
           modelCaption == other.modelCaption && port == other.port && device == other.device &&
           adapterSerial == other.adapterSerial && lineSettings == other.lineSettings &&
           unitLabel == other.unitLabel && settingsFile == other.settingsFile &&
           settingsFileSha256 == other.settingsFileSha256 && steps == other.steps &&
           identityReply == other.identityReply && identityReplyHex == other.identityReplyHex &&
           serialReply == other.serialReply && serialReplyHex == other.serialReplyHex &&
           readBackMismatches == other.readBackMismatches &&
           failedExchange == other.failedExchange && verdict == other.verdict &&
           failureCode == other.failureCode && ending == other.ending &&
           serialNumber == other.serialNumber && durationMs == other.durationMs;
}

ProductionRecord beginRecord(const QString& station, const QDateTime& now) {
    ProductionRecord record;
    record.key = newRecordKey();
    record.started = stationTime(now);
    // Until endRecord runs, the end equals the start, so a record that never ends still carries a
    // valid end time.
    record.ended = record.started;
    record.station = safeText(station);
    record.hostName = safeText(QSysInfo::machineHostName());
    return record;
}

void endRecord(ProductionRecord& record, qint64 durationMs, const QDateTime& now) {
    record.ended = stationTime(now);
    record.durationMs = durationMs;
}

QString defaultStationName() {
    return QSysInfo::machineHostName();
}

QString newRecordKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString safeText(const QString& text) {
    qsizetype i = 0;
    // Finds the first control character; text without one is returned as it is, with no copy made.
    while (i < text.size() && !isControl(text[i].unicode())) {
        ++i;
    }
    if (i == text.size()) {
        return text;
    }
    QString safe = text.left(i);
    safe.reserve(text.size() + 8);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isControl(c)) {
            // Each control character becomes four characters, e.g. a tab (0x09) becomes \x and two
            // hex digits. A backslash is not a control character, so a second pass finds nothing
            // to change. Every control code is at most 0x9F, so the cast to one byte loses
            // nothing.
            safe += QLatin1String("\\x") +
                    QString::fromStdString(device::hexByte(static_cast<std::uint8_t>(c)));
        } else {
            safe += text[i];
        }
    }
    return safe;
}

QString hexText(std::span<const std::uint8_t> bytes) {
    return QString::fromStdString(device::hexBytes(bytes, ""));
}

QString sha256Text(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QDateTime stationTime(const QDateTime& moment) {
    // Whole milliseconds: that is what the texts keep, so a record read back equals the one
    // written.
    const QDateTime ms =
        QDateTime::fromMSecsSinceEpoch(moment.toMSecsSinceEpoch(), QTimeZone::utc());
    // Rebuilding from the UTC instant and then applying the offset turns a zone-based local time
    // into a fixed offset. Later rules of the system's zone can then no longer move it.
    return ms.toOffsetFromUtc(moment.offsetFromUtc());
}

QString utcText(const QDateTime& moment) {
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QString localText(const QDateTime& moment) {
    // A fixed offset makes the text state the offset as digits, in the same form that stationTime
    // keeps.
    const QDateTime fixed = moment.toOffsetFromUtc(moment.offsetFromUtc());
    QString text = fixed.toString(Qt::ISODateWithMs);
    // Qt writes a zero offset as "Z"; the local form always says its offset in digits, so
    // that it is never mistaken for the UTC column.
    if (text.endsWith(QLatin1Char('Z'))) {
        text.chop(1);
        text += QStringLiteral("+00:00");
    }
    return text;
}

QDateTime fromStoredText(const QString& text) {
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime) {
        // A moment without an offset would be read in whatever zone the reader is in.
        return {};
    }
    // A UTC text such as "...Z" comes back with a fixed offset of zero, so it compares by offset
    // like any other stored moment.
    return moment.toOffsetFromUtc(moment.offsetFromUtc());
}

QString textOf(std::string_view words) {
    // Each byte becomes one character; a byte above 0x7F is read as Latin-1, not UTF-8.
    return QString::fromLatin1(words.data(), static_cast<qsizetype>(words.size()));
}

std::string_view unitIdentityText(UnitIdentity identity) {
    switch (identity) {
        case UnitIdentity::Label:
            return "label";
        case UnitIdentity::SerialNumber:
            return "serial number";
        case UnitIdentity::None:
            // None falls through to the shared return, so any value outside the three cases also
            // reads "none".
            break;
    }
    return "none";
}

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/record_words.h"

#include <cmath>

namespace vfd::testtool {

using records::StoreStatus;

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

// Ok gives empty Words, so a caller has nothing to show. Every other status gets a sentence naming
// the path, followed by the sentence about Start, with the system's own words as detail. Missing
// and Other share the plainest sentence.
ui::Words wordsFor(const records::StoreOutcome& o) {
    QString text;
    switch (o.status) {
        case StoreStatus::Ok:
            return {};
        case StoreStatus::FolderNotWritable:
            text = QStringLiteral("Results cannot be recorded: %1 is not writable.").arg(o.path);
            break;
        case StoreStatus::DiskFull:
            text =
                QStringLiteral("Results cannot be recorded: the disk of %1 is full.").arg(o.path);
            break;
        case StoreStatus::Damaged:
            text = QStringLiteral("Results cannot be recorded: the records file %1 is damaged.")
                       .arg(o.path);
            break;
        case StoreStatus::Missing:
        case StoreStatus::Other:
            text = QStringLiteral("Results cannot be recorded in %1.").arg(o.path);
            break;
    }
    // A line that must trace its units does not test what it cannot record.
    text += QStringLiteral(" Start stays unavailable until results can be recorded.");
    // The built sentence becomes the Words text and `systemWords` becomes its detail, both
    // converted to UTF-8 std::string.
    return {utf8(text), utf8(o.systemWords)};
}

// The two-string `arg` fills %1 with the damaged file and %2 with where it went in one pass. The
// reason becomes the detail.
ui::Words wordsFor(const records::SetAside& s) {
    return {utf8(QStringLiteral("The records file %1 was damaged and has been set aside as %2. "
                                "A new records file was started.")
                     .arg(s.damagedFile, s.movedTo)),
            utf8(s.reason)};
}

// A zero or negative count gives an empty string, so the status line can leave the part out.
QString waitingLine(int waiting) {
    if (waiting <= 0) {
        return {};
    }
    return QStringLiteral("Results: %1 waiting for the line database").arg(waiting);
}

// An ok outcome gives an empty string; otherwise the target is followed by the outcome's own
// words.
QString syncLine(const records::SyncOutcome& o, const QString& target) {
    if (o.ok()) {
        return {};
    }
    return QStringLiteral("Line database %1: %2").arg(target, o.words);
}

// Up to three parts are joined with a middle dot, and each may be absent. An encrypted connection
// that synced with nothing refused therefore gives an empty string. With one refusal the part
// reads "1 record refused by the line database: " plus the refusal text.
QString lineWords(const records::SyncOutcome& o, const QString& target, bool encrypted) {
    QStringList parts;
    if (!encrypted) {
        parts << QStringLiteral("Line database %1: not encrypted").arg(target);
    }
    if (const QString failed = syncLine(o, target); !failed.isEmpty()) {
        parts << failed;
    }
    if (o.refused > 0) {
        parts << QStringLiteral("%1 %2 refused by the line database: %3")
                     .arg(o.refused)
                     .arg(o.refused == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                     .arg(o.refusal);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The share is rounded to a whole percent with lround, so 0.4545 becomes 45 and "45%". No share,
// as before the first unit, gives "-".
QString percentText(std::optional<double> share) {
    return share ? QStringLiteral("%1%").arg(std::lround(*share * 100)) : QStringLiteral("-");
}

namespace {

// The singular is used only for exactly one; zero takes the plural, as in "0 units".
QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

// The pass and final counts with their percentages appear only when there are units. The test
// count always appears. Retests, early endings and tests without a unit are added only when
// nonzero, after a comma.
QString figuresLine(const records::YieldFigures& f) {
    QString line = counted(f.units, "unit", "units");
    if (f.units > 0) {
        line += QStringLiteral(", first pass %1 (%2), final %3 (%4)")
                    .arg(f.firstPassed)
                    .arg(percentText(f.firstPassYield()))
                    .arg(f.finallyPassed)
                    .arg(percentText(f.finalYield()));
    }
    line += QStringLiteral("; ") + counted(f.tests, "test", "tests");
    QStringList apart;
    if (f.retests > 0) {
        apart << counted(f.retests, "retest", "retests");
    }
    if (f.endedEarly > 0) {
        apart << QStringLiteral("%1 ended early").arg(f.endedEarly);
    }
    if (f.withoutIdentity > 0) {
        apart << QStringLiteral("%1 without a unit").arg(f.withoutIdentity);
    }
    if (!apart.isEmpty()) {
        line += QStringLiteral(", ") + apart.join(QStringLiteral(", "));
    }
    return line;
}

// The text is parsed with failureCodeFromText, and text it does not recognise gives an empty
// string. The return after the switch covers a value outside the listed cases.
QString failureMeaning(const QString& code) {
    using records::FailureCode;
    const auto known = records::failureCodeFromText(code.toStdString());
    if (!known) {
        return {};
    }
    switch (*known) {
        case FailureCode::None:
            return QStringLiteral("no code (a record kept before codes were)");
        case FailureCode::FileMissing:
            return QStringLiteral("no settings file loaded");
        case FailureCode::PortUnavailable:
            return QStringLiteral("the port could not be opened");
        case FailureCode::LineLost:
            return QStringLiteral("the line was lost");
        case FailureCode::DownloadNoAnswer:
            return QStringLiteral("a download got no check byte");
        case FailureCode::DownloadCheckByte:
            return QStringLiteral("a download got a wrong check byte");
        case FailureCode::IdentityNoAnswer:
            return QStringLiteral("no identity answer");
        case FailureCode::IdentityShort:
            return QStringLiteral("the identity answer came short");
        case FailureCode::IdentityWrong:
            return QStringLiteral("a wrong identity");
        case FailureCode::SerialNoAnswer:
            return QStringLiteral("no serial number");
        case FailureCode::SerialShort:
            return QStringLiteral("the serial number came short");
        case FailureCode::VisualAllOn:
            return QStringLiteral("dots that would not light");
        case FailureCode::VisualAllOff:
            return QStringLiteral("dots that would not go dark");
        case FailureCode::VisualUnanswered:
            return QStringLiteral("a screen nobody judged");
        case FailureCode::ReadBackNoAnswer:
            return QStringLiteral("the test image was not read back");
        case FailureCode::ReadBackShort:
            return QStringLiteral("the test image came back short");
        case FailureCode::ReadBackMarker:
            return QStringLiteral("the test image came back without its marker");
        case FailureCode::ReadBackMismatch:
            return QStringLiteral("the test image came back changed");
        case FailureCode::ExitPressed:
            return QStringLiteral("the program was ended");
    }
    return {};
}

// The ended time and `now` are compared by calendar date. A record from the same day shows only
// "HH:mm"; any other shows "yyyy-MM-dd HH:mm".
QString passedBeforeLine(const records::ProductionRecord& before, const QDateTime& now) {
    // The time the station that tested it showed, which is what its operator would say.
    const QDateTime when = before.ended;
    const QString at = when.date() == now.date()
                           ? when.toString(QStringLiteral("HH:mm"))
                           : when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return QStringLiteral("%1 passed before, %2 on %3")
        .arg(before.serialNumber, at, before.station);
}

// verdictText gives a string_view, which need not end in a null, so its length is passed
// explicitly and the text is read as Latin-1.
QString verdictWord(records::Verdict verdict) {
    const std::string_view text = records::verdictText(verdict);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace vfd::testtool

// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_fields.h"

#include <functional>
#include <vector>

namespace vfd::records {

namespace {

// True for the three steps that send an image to the display. Only these steps get the _origin and
// _sha256 columns in makeColumns.
bool isDownload(Step step) {
    return step == Step::FactoryDownload || step == Step::TestImage ||
           step == Step::DefaultDownload;
}

// A negative count is written as an empty text, and readNumber turns that text back into -1. So -1
// gives "" and 250 gives "250".
QString number(qint64 n) {
    return n < 0 ? QString() : QString::number(n);
}

// An empty text is an unknown number (-1); anything else must be a number.
bool readNumber(const QString& text, qint64& n) {
    if (text.isEmpty()) {
        n = -1;
        return true;
    }
    // toLongLong clears ok for text such as "12a". A negative number is refused as well, so "-5"
    // fails while "" reads as -1.
    bool ok = false;
    n = text.toLongLong(&ok);
    return ok && n >= 0;
}

// Unknown text gives nothing. The column setters then leave the record's code as it was and report
// the field as unreadable.
std::optional<FailureCode> readCode(const QString& text) {
    return failureCodeFromText(text.toStdString());
}

// One column: its name, how a record gives its text, and how the text goes back into a record
// (false when it cannot be read).
struct Column {
    // The column's name in every store that uses fieldNames.
    QString name;
    // Produces this column's stored text from a record.
    std::function<QString(const ProductionRecord&)> get;
    // Writes a stored text back into a record. Returning false makes fromFields refuse the whole
    // row.
    std::function<bool(ProductionRecord&, const QString&)> set;
    // True for columns the first table already had. fieldsAddedAfterFirstVersion lists the columns
    // where this is false.
    bool firstVersion = false;
};

// A pointer to member lets one helper serve every plain QString field. Reading back stores the
// text unchanged and never fails.
Column text(const char* name, QString ProductionRecord::*member, bool first = false) {
    return {QLatin1String(name),
            [member](const ProductionRecord& r) { return safeText(r.*member); },
            [member](ProductionRecord& r, const QString& v) {
                r.*member = v;
                return true;
            },
            first};
}

// Written from the record, never read back: it follows from the other columns.
Column derived(const char* name, std::function<QString(const ProductionRecord&)> get) {
    // The setter ignores the text and always succeeds, so what the stored text says has no effect
    // on the record that is read back.
    return {QLatin1String(name), std::move(get),
            [](ProductionRecord&, const QString&) { return true; }, false};
}

// The order of push_back is the order of every row that toFields writes and fromFields reads, and
// it is the order of fieldNames. Moving a column here moves it in every row these functions
// produce and expect.
std::vector<Column> makeColumns() {
    std::vector<Column> c;
    // The key is written as it stands, not through safeText, and any text reads back.
    c.push_back({QStringLiteral("record_key"), [](const ProductionRecord& r) { return r.key; },
                 [](ProductionRecord& r, const QString& v) {
                     r.key = v;
                     return true;
                 },
                 true});
    // The local texts carry the offset, and with it the instant the UTC texts say.
    c.push_back(
        derived("started_utc", [](const ProductionRecord& r) { return utcText(r.started); }));
    // derived() always leaves the flag false, but started_utc was in the first table, so the flag
    // is set here (likewise for ended_utc).
    c.back().firstVersion = true;
    c.push_back({QStringLiteral("started_local"),
                 [](const ProductionRecord& r) { return localText(r.started); },
                 [](ProductionRecord& r, const QString& v) {
                     // The local text alone rebuilds the time. An invalid time makes this field,
                     // and with it the whole row, unreadable.
                     r.started = fromStoredText(v);
                     return r.started.isValid();
                 },
                 true});
    c.push_back(derived("ended_utc", [](const ProductionRecord& r) { return utcText(r.ended); }));
    c.back().firstVersion = true;
    c.push_back({QStringLiteral("ended_local"),
                 [](const ProductionRecord& r) { return localText(r.ended); },
                 [](ProductionRecord& r, const QString& v) {
                     r.ended = fromStoredText(v);
                     return r.ended.isValid();
                 },
                 true});
    // A true third argument marks the columns that were already in the first table.
    c.push_back(text("station", &ProductionRecord::station, true));
    c.push_back(text("host_name", &ProductionRecord::hostName));
    c.push_back(text("operator", &ProductionRecord::operatorName));
    c.push_back(text("tool_version", &ProductionRecord::toolVersion));
    c.push_back(text("model_name", &ProductionRecord::modelName, true));
    c.push_back(text("model_caption", &ProductionRecord::modelCaption, true));
    c.push_back(text("port", &ProductionRecord::port, true));
    c.push_back(text("device", &ProductionRecord::device, true));
    c.push_back(text("adapter_serial", &ProductionRecord::adapterSerial, true));
    c.push_back(text("line_settings", &ProductionRecord::lineSettings, true));
    c.push_back(text("unit_label", &ProductionRecord::unitLabel));
    // Computed from the record's own fields each time. Whatever was stored in this column is
    // ignored when read back.
    c.push_back(derived("unit_identity", [](const ProductionRecord& r) {
        return textOf(unitIdentityText(r.unitIdentity()));
    }));
    c.push_back(text("settings_file", &ProductionRecord::settingsFile));
    c.push_back(text("settings_file_sha256", &ProductionRecord::settingsFileSha256));
    // Each step, in the order of the Step values, gets the same group of columns named after it. A
    // step named X gets X, X_detail, X_code, X_start_ms, X_duration_ms and, for image steps,
    // X_origin and X_sha256.
    for (int i = 0; i < kStepCount; ++i) {
        const auto step = static_cast<Step>(i);
        // The step's index into r.steps is captured by value, so each lambda keeps its own step
        // after the loop moves on.
        const auto at = static_cast<std::size_t>(i);
        const QString name = textOf(stepName(step));
        c.push_back(
            {name,
             [at](const ProductionRecord& r) { return textOf(outcomeText(r.steps[at].outcome)); },
             [at](ProductionRecord& r, const QString& v) {
                 // An unknown outcome leaves the step's outcome untouched and makes the row
                 // unreadable.
                 const auto outcome = outcomeFromText(v.toStdString());
                 if (outcome) {
                     r.steps[at].outcome = *outcome;
                 }
                 return outcome.has_value();
             },
             true});
        c.push_back({name + QStringLiteral("_detail"),
                     [at](const ProductionRecord& r) { return safeText(r.steps[at].detail); },
                     [at](ProductionRecord& r, const QString& v) {
                         r.steps[at].detail = v;
                         return true;
                     },
                     true});
        // The code and time columns came after the first table, so they carry no firstVersion
        // flag.
        c.push_back(
            {name + QStringLiteral("_code"),
             [at](const ProductionRecord& r) { return textOf(failureCodeText(r.steps[at].code)); },
             [at](ProductionRecord& r, const QString& v) {
                 const auto code = readCode(v);
                 if (code) {
                     r.steps[at].code = *code;
                 }
                 return code.has_value();
             }});
        c.push_back({name + QStringLiteral("_start_ms"),
                     [at](const ProductionRecord& r) { return number(r.steps[at].startMs); },
                     [at](ProductionRecord& r, const QString& v) {
                         // An empty field, which is what a record kept before these columns
                         // existed holds, reads as -1, and number() writes -1 back as an empty
                         // text.
                         return readNumber(v, r.steps[at].startMs);
                     }});
        c.push_back({name + QStringLiteral("_duration_ms"),
                     [at](const ProductionRecord& r) { return number(r.steps[at].durationMs); },
                     [at](ProductionRecord& r, const QString& v) {
                         return readNumber(v, r.steps[at].durationMs);
                     }});
        // Only the three image steps record where their image came from and its hash.
        if (isDownload(step)) {
            c.push_back(
                {name + QStringLiteral("_origin"),
                 [at](const ProductionRecord& r) { return safeText(r.steps[at].imageOrigin); },
                 [at](ProductionRecord& r, const QString& v) {
                     r.steps[at].imageOrigin = v;
                     return true;
                 }});
            c.push_back(
                {name + QStringLiteral("_sha256"),
                 [at](const ProductionRecord& r) { return safeText(r.steps[at].imageSha256); },
                 [at](ProductionRecord& r, const QString& v) {
                     r.steps[at].imageSha256 = v;
                     return true;
                 }});
        }
    }
    // The display's replies are kept both as text and as hex, each in its own column.
    c.push_back(text("identity_reply", &ProductionRecord::identityReply));
    c.push_back(text("identity_reply_hex", &ProductionRecord::identityReplyHex));
    c.push_back(text("serial_reply", &ProductionRecord::serialReply));
    c.push_back(text("serial_reply_hex", &ProductionRecord::serialReplyHex));
    c.push_back(text("readback_mismatches", &ProductionRecord::readBackMismatches));
    // The verdict must be a known verdict text. An empty or unknown text fails the row.
    c.push_back({QStringLiteral("verdict"),
                 [](const ProductionRecord& r) { return textOf(verdictText(r.verdict)); },
                 [](ProductionRecord& r, const QString& v) {
                     const auto verdict = verdictFromText(v.toStdString());
                     if (verdict) {
                         r.verdict = *verdict;
                     }
                     return verdict.has_value();
                 },
                 true});
    c.push_back({QStringLiteral("failure_code"),
                 [](const ProductionRecord& r) { return textOf(failureCodeText(r.failureCode)); },
                 [](ProductionRecord& r, const QString& v) {
                     const auto code = readCode(v);
                     if (code) {
                         r.failureCode = *code;
                     }
                     return code.has_value();
                 }});
    c.push_back(text("ending", &ProductionRecord::ending, true));
    c.push_back(text("serial_number", &ProductionRecord::serialNumber, true));
    // Unlike the step times, an empty text here fails, because toLongLong reports empty input as
    // not a number. A negative number is accepted, and -1 is written as "-1", not as an empty
    // text.
    c.push_back({QStringLiteral("duration_ms"),
                 [](const ProductionRecord& r) { return QString::number(r.durationMs); },
                 [](ProductionRecord& r, const QString& v) {
                     bool ok = false;
                     r.durationMs = v.toLongLong(&ok);
                     return ok;
                 },
                 true});
    // Layout 5 (line layout 2): the exchange of a failing step.
    c.push_back(text("failed_exchange", &ProductionRecord::failedExchange));
    return c;
}

const std::vector<Column>& columns() {
    // Built once, on first use. A function-local static is initialised only once even with several
    // threads, and every caller gets the same vector.
    static const std::vector<Column> all = makeColumns();
    return all;
}

}  // namespace

const QStringList& fieldNames() {
    // Cached for the same reason as columns(). Callers hold a reference that stays valid for the
    // program's life.
    static const QStringList names = [] {
        QStringList n;
        for (const Column& column : columns()) {
            n << column.name;
        }
        return n;
    }();
    return names;
}

// Rebuilt on each call. Gives, in column order, every column without the firstVersion flag.
QStringList fieldsAddedAfterFirstVersion() {
    QStringList added;
    for (const Column& column : columns()) {
        if (!column.firstVersion) {
            added << column.name;
        }
    }
    return added;
}

QStringList toFields(const ProductionRecord& r) {
    QStringList f;
    // One text per column, in column order, so the list always has exactly columns().size()
    // entries.
    f.reserve(static_cast<qsizetype>(columns().size()));
    for (const Column& column : columns()) {
        f << column.get(r);
    }
    return f;
}

std::optional<ProductionRecord> fromFields(const QStringList& f) {
    const auto& all = columns();
    // The row must hold exactly one field per column. A row one field short gives nothing, even if
    // every field in it could be read.
    if (f.size() != static_cast<qsizetype>(all.size())) {
        return std::nullopt;
    }
    // Starts from a default record. Derived columns leave their members at those defaults.
    ProductionRecord r;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The first unreadable field ends the read, and the fields after it are not looked at.
        if (!all[i].set(r, f[static_cast<qsizetype>(i)])) {
            return std::nullopt;
        }
    }
    return r;
}

}  // namespace vfd::records

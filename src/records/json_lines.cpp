// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/json_lines.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "records/record_fields.h"

namespace vfd::records {

namespace {

// A negative time stands for "not known" and becomes JSON null; any other goes in as a double, as
// QJsonValue keeps numbers, so -1 gives null and 1500 gives 1500.
QJsonValue numberOrNull(qint64 n) {
    return n < 0 ? QJsonValue() : QJsonValue(static_cast<double>(n));
}

// The steps' columns go into "steps"; "identity_reply" is the record's, not the step's.
bool isStepColumn(const QString& name) {
    // The empty suffix matches the bare step name itself, so that column leaves the top level as
    // well.
    static const QStringList suffixes = {QString(),
                                         QStringLiteral("_detail"),
                                         QStringLiteral("_code"),
                                         QStringLiteral("_start_ms"),
                                         QStringLiteral("_duration_ms"),
                                         QStringLiteral("_origin"),
                                         QStringLiteral("_sha256")};
    // Every step name is tried with every suffix; a name that matches none of them, such as
    // "identity_reply", stays a top-level column.
    for (int i = 0; i < kStepCount; ++i) {
        const QString step = textOf(stepName(static_cast<Step>(i)));
        for (const QString& suffix : suffixes) {
            if (name == step + suffix) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

QJsonObject recordJson(const ProductionRecord& record) {
    QJsonObject object;
    const QStringList& names = fieldNames();
    const QStringList fields = toFields(record);
    // Relies on toFields giving one value per name of fieldNames, in the same order.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!isStepColumn(names[i])) {
            object.insert(names[i], fields[i]);
        }
    }
    // Inserted after the loop, so a text column of this name, if fieldNames holds one, is replaced
    // by the number.
    object.insert(QStringLiteral("duration_ms"), static_cast<double>(record.durationMs));
    QJsonArray steps;
    for (int i = 0; i < kStepCount; ++i) {
        const auto step = static_cast<Step>(i);
        const StepResult& s = record.step(step);
        QJsonObject o{{QStringLiteral("name"), textOf(stepName(step))},
                      {QStringLiteral("outcome"), textOf(outcomeText(s.outcome))},
                      {QStringLiteral("code"), textOf(failureCodeText(s.code))},
                      {QStringLiteral("start"), numberOrNull(s.startMs)},
                      {QStringLiteral("duration"), numberOrNull(s.durationMs)},
                      {QStringLiteral("detail"), safeText(s.detail)}};
        // Only these three steps get "origin" and "sha256"; the others have no such keys at all,
        // rather than empty ones.
        if (step == Step::FactoryDownload || step == Step::TestImage ||
            step == Step::DefaultDownload) {
            o.insert(QStringLiteral("origin"), safeText(s.imageOrigin));
            o.insert(QStringLiteral("sha256"), safeText(s.imageSha256));
        }
        steps.append(o);
    }
    object.insert(QStringLiteral("steps"), steps);
    return object;
}

QByteArray jsonLine(const ProductionRecord& record) {
    // The compact form holds no line feeds, so each record takes exactly one line.
    return QJsonDocument(recordJson(record)).toJson(QJsonDocument::Compact) + '\n';
}

// No header line: an empty list gives an empty array.
QByteArray recordsJsonLines(const std::vector<ProductionRecord>& records) {
    QByteArray out;
    for (const ProductionRecord& record : records) {
        out += jsonLine(record);
    }
    return out;
}

}  // namespace vfd::records

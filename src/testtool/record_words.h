// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include "records/line_sync.h"
#include "records/production_record.h"
#include "records/record_store.h"
#include "records/yield.h"
#include "ui/operator_texts.h"

// What the operator reads about the production records, made from the store's typed outcomes.
namespace vfd::testtool {

// Why no record can be kept, and that Start waits for a place that can: for a message box
// before Start, or after a record could not be written.
ui::Words wordsFor(const records::StoreOutcome& outcome);
// A damaged records file that was set aside at start.
ui::Words wordsFor(const records::SetAside& setAside);
// "Results: 3 waiting for the line database"; empty when nothing waits.
QString waitingLine(int waiting);
// Why the line database was not reached, for the status line: "Line database
// station3@db.line/production: connection refused". Empty when all went.
QString syncLine(const records::SyncOutcome& outcome, const QString& target);
// The whole of it: that, "not encrypted" for a connection with sslmode=disable, and "1 record
// refused by the line database: ..." for records the server would not take.
QString lineWords(const records::SyncOutcome& outcome, const QString& target, bool encrypted);
// The yield figures in a line: "11 units, first pass 5 (45%), final 9 (82%); 17 tests, 4
// retests, 1 ended early, 1 without a unit".
QString figuresLine(const records::YieldFigures& figures);
// "45%"; "-" before the first unit.
QString percentText(std::optional<double> share);
// What a failure code stands for: "the test image came back changed". Empty for a code this
// program does not know.
QString failureMeaning(const QString& code);
// "VD000001 passed before, 09:14 on Station 3", with the date when it was not today (`now`).
QString passedBeforeLine(const records::ProductionRecord& before,
                         const QDateTime& now = QDateTime::currentDateTime());
// "passed", "failed", "ended early" as the Results window shows them.
QString verdictWord(records::Verdict verdict);

}  // namespace vfd::testtool

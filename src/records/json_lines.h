// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <vector>

#include "records/production_record.h"

namespace vfd::records {

// A record as one JSON object: every column of the CSV but the steps' own, and "steps", an
// array of one object a step in the run's order: "name", "outcome", "code", "start" and
// "duration" (milliseconds after the test's start, and taken; null where not known), "detail",
// and for the downloads "origin" and "sha256".
QJsonObject recordJson(const ProductionRecord& record);
// The object on one line, ended by a line feed: one line of a JSON Lines file.
QByteArray jsonLine(const ProductionRecord& record);
QByteArray recordsJsonLines(const std::vector<ProductionRecord>& records);

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "records/production_record.h"

namespace vfd::records {

// A record as a row of texts, one a column, in one fixed order. The local database, the line
// database and a CSV file all use these names and this order, so a row means the same
// everywhere. Every text goes through safeText on the way.
const QStringList& fieldNames();
QStringList toFields(const ProductionRecord& record);
// Nothing when the row has the wrong number of fields or a field cannot be read back (a time
// without its offset, an unknown outcome or code, a duration that is not a number). Fields
// that older records never had may be empty.
std::optional<ProductionRecord> fromFields(const QStringList& fields);

// The columns that came with each version of the record, for the stores that add them to an
// older table: the first version's columns, then those each later version added.
QStringList fieldsAddedAfterFirstVersion();

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "records/yield.h"

class QWidget;

namespace vfd::testtool {

// The pictures beside the Results window's tables: the failing steps as a Pareto, and tests and
// first-pass yield per hour (or per day). A build without Qt Charts has no pictures; the tables
// beside them hold the same figures, so nothing is lost but the drawing.

// Whether this build draws charts at all.
bool chartsDrawn();

// A view for one chart, or nullptr in a build without charts.
QWidget* makeChartView(const char* name, const QString& spoken, QWidget* parent);

// Draws the figures into a view made above; a null view is left alone.
void drawPareto(QWidget* view, const records::YieldFigures& f);
void drawBuckets(QWidget* view, const records::YieldFigures& f);

// The name of a bucket as the chart and the table show it: "14:00" or "12-13".
QString bucketName(const records::YieldFigures& f, const records::Bucket& b);

}  // namespace vfd::testtool

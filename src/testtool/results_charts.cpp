// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/results_charts.h"

#include <QWidget>

#if VFD_HAVE_CHARTS
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>
#endif

#include <algorithm>
#include <vector>

namespace vfd::testtool {

#if VFD_HAVE_CHARTS
namespace {

QChartView* newView(const char* name, const QString& spoken, QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setObjectName(QLatin1String(name));
    view->setAccessibleName(spoken);
    // The table beside it carries the same figures; the picture needs no focus of its own.
    view->setFocusPolicy(Qt::NoFocus);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// An axis of whole counts from 0: a tick at each count up to ten, round steps above.
QValueAxis* countAxis(int most) {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%d"));
    most = std::max(1, most);
    if (most <= 10) {
        axis->setRange(0, most);
        axis->setTickCount(most + 1);
    } else {
        const int step = most <= 25    ? 5
                         : most <= 50  ? 10
                         : most <= 125 ? 25
                                       : 50 * (most / 500 + 1);
        const int top = (most + step - 1) / step * step;
        axis->setRange(0, top);
        axis->setTickCount(top / step + 1);
    }
    return axis;
}

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// The failing steps, most frequent at the top, with the share of all failed tests they make up
// so far: the few codes that make most of the failures stand out. Lying bars leave the codes
// room to be read whole.
QChart* paretoChart(const records::YieldFigures& f) {
    QChart* chart = newChart(QStringLiteral("Failed tests by failure code"));
    auto* bars = new QBarSet(QStringLiteral("Failed tests"));
    auto* cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("Share so far (%)"));
    // A horizontal bar chart draws its first category at the bottom.
    const auto n = static_cast<int>(f.pareto.size());
    QStringList codes;
    std::vector<int> sums(f.pareto.size());
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += f.pareto[static_cast<std::size_t>(i)].failed;
        sums[static_cast<std::size_t>(i)] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        const records::ParetoBar& bar = f.pareto[static_cast<std::size_t>(i)];
        codes << (bar.code.isEmpty() ? QStringLiteral("(no code)") : bar.code);
        *bars << bar.failed;
    }
    for (int i = 0; i < n; ++i) {
        const double share =
            f.failedTests > 0 ? 100.0 * sums[static_cast<std::size_t>(i)] / f.failedTests : 0.0;
        cumulative->append(share, static_cast<double>(n - 1 - i));
    }
    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    chart->addSeries(series);
    chart->addSeries(cumulative);
    auto* axisCodes = new QBarCategoryAxis;
    axisCodes->append(codes.isEmpty() ? QStringList{QStringLiteral("no failures")} : codes);
    chart->addAxis(axisCodes, Qt::AlignLeft);
    series->attachAxis(axisCodes);
    cumulative->attachAxis(axisCodes);
    QValueAxis* axisCount = countAxis(f.pareto.empty() ? 1 : f.pareto.front().failed);
    axisCount->setTitleText(QStringLiteral("Failed tests"));
    chart->addAxis(axisCount, Qt::AlignBottom);
    series->attachAxis(axisCount);
    auto* axisShare = new QValueAxis;
    axisShare->setRange(0, 100);
    axisShare->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(axisShare, Qt::AlignTop);
    cumulative->attachAxis(axisShare);
    return chart;
}

// Tests per hour (or day) as bars, the first-pass yield of the units first tested in it as a
// line.
QChart* hourChart(const records::YieldFigures& f) {
    const bool hours = f.bucketSize == records::BucketSize::Hour;
    QChart* chart = newChart(hours ? QStringLiteral("Tests and first-pass yield by hour")
                                   : QStringLiteral("Tests and first-pass yield by day"));
    auto* tests = new QBarSet(QStringLiteral("Tests"));
    auto* yield = new QLineSeries;
    yield->setName(QStringLiteral("First-pass yield (%)"));
    // From the first hour with a test to the last: a shift fills its own width, not the day's.
    std::size_t first = 0;
    std::size_t end = f.buckets.size();
    while (first < end && f.buckets[first].tests == 0) {
        ++first;
    }
    while (end > first && f.buckets[end - 1].tests == 0) {
        --end;
    }
    QStringList names;
    int most = 1;
    for (std::size_t i = first; i < end; ++i) {
        const records::Bucket& b = f.buckets[i];
        // The hour alone ("06"), so that a day's twenty-four fit beneath their bars.
        names << (hours ? b.start.toString(QStringLiteral("HH")) : bucketName(f, b));
        *tests << b.tests;
        most = std::max(most, b.tests);
        if (const auto share = b.firstPassYield()) {
            yield->append(static_cast<double>(i - first), *share * 100.0);
        }
    }
    auto* series = new QBarSeries;
    series->append(tests);
    chart->addSeries(series);
    chart->addSeries(yield);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(names.isEmpty() ? QStringList{QString()} : names);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    yield->attachAxis(axisX);
    QValueAxis* axisCount = countAxis(most);
    axisCount->setTitleText(QStringLiteral("Tests"));
    chart->addAxis(axisCount, Qt::AlignLeft);
    series->attachAxis(axisCount);
    auto* axisShare = new QValueAxis;
    axisShare->setRange(0, 100);
    axisShare->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(axisShare, Qt::AlignRight);
    yield->attachAxis(axisShare);
    return chart;
}

}  // namespace

bool chartsDrawn() {
    return true;
}

QWidget* makeChartView(const char* name, const QString& spoken, QWidget* parent) {
    return newView(name, spoken, parent);
}

// The view owns its chart and deletes the one before.
void drawPareto(QWidget* view, const records::YieldFigures& f) {
    if (auto* chartView = qobject_cast<QChartView*>(view)) {
        chartView->setChart(paretoChart(f));
    }
}

void drawBuckets(QWidget* view, const records::YieldFigures& f) {
    if (auto* chartView = qobject_cast<QChartView*>(view)) {
        chartView->setChart(hourChart(f));
    }
}
#else
bool chartsDrawn() {
    return false;
}

QWidget* makeChartView(const char*, const QString&, QWidget*) {
    return nullptr;
}

void drawPareto(QWidget*, const records::YieldFigures&) {}

void drawBuckets(QWidget*, const records::YieldFigures&) {}
#endif

QString bucketName(const records::YieldFigures& f, const records::Bucket& b) {
    return f.bucketSize == records::BucketSize::Hour ? b.start.toString(QStringLiteral("HH:00"))
                                                     : b.start.toString(QStringLiteral("MM-dd"));
}

}  // namespace vfd::testtool

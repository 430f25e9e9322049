// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "records/record_store.h"
#include "records/yield.h"
#include "ui/operator_dialogs.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace vfd::testtool {

inline const QString kResultsCaption = QStringLiteral("Results");

// The station's records for a range of time: the yield figures a supervisor asks for, the
// records themselves (narrowed by a search), the failing steps as a Pareto chart and the tests
// and first-pass yield per hour as a chart, each chart with a table of the same figures for a
// screen reader. Enter or a double-click on a record opens its unit's history. What is exported
// is what the window shows: the range and the search. It reads the store whenever it is shown
// or the range or the search changes, and never writes to it.
class ResultsWindow : public QDialog {
    Q_OBJECT
public:
    // How many records the table holds at most; the figures count them all.
    static constexpr int kShown = 500;
    static inline const QString kCsvFilter = QStringLiteral("CSV files | *.csv");
    static inline const QString kJsonLinesFilter = QStringLiteral("JSON Lines files | *.jsonl");

    // The ranges offered in the list "Range"; "Chosen" follows an edit of the times.
    enum class Range { Today, Yesterday, Last7Days, Last30Days, Chosen };

    ResultsWindow(records::RecordStore& store, ui::OperatorDialogs& dialogs,
                  QWidget* parent = nullptr);

    // Reads the store again for the range and the search shown. The window calls it itself
    // when it is shown and as they change.
    void refresh();
    // What the table shows, newest first, and the figures of the range.
    const std::vector<records::ProductionRecord>& shown() const { return shown_; }
    const records::YieldFigures& figures() const { return figures_; }
    // The range as the window holds it, `to` not included.
    records::RecordQuery query() const;
    void setRange(const QDateTime& from, const QDateTime& to);
    // Opens the history of the unit of the table's row (modal); for the keyboard and tests.
    void openHistory(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onExport(records::ExportFormat format);
    void applyRange(Range range);
    void showFigures();

    records::RecordStore& store_;
    ui::OperatorDialogs& dialogs_;
    std::vector<records::ProductionRecord> shown_;
    records::YieldFigures figures_;
    bool settingRange_ = false;
    // Read from the store since it was last hidden (or made): the first show needs no second
    // read, a window shown again reads the store again.
    bool fresh_ = false;

    QLineEdit* search_ = nullptr;
    QComboBox* range_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QLabel* figuresLine_ = nullptr;
    QLabel* refused_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* shownNote_ = nullptr;
    QWidget* paretoChart_ = nullptr;
    QTableWidget* paretoTable_ = nullptr;
    QWidget* hourChart_ = nullptr;
    QTableWidget* hourTable_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* exportJson_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* exported_ = nullptr;
};

// Every test of one unit, each with its steps: outcome, code, start and time taken, and what
// the message window said; the tests can be exported as CSV.
class UnitHistoryWindow : public QDialog {
    Q_OBJECT
public:
    UnitHistoryWindow(std::vector<records::ProductionRecord> tests, const QString& unit,
                      ui::OperatorDialogs& dialogs, QWidget* parent = nullptr);

    const std::vector<records::ProductionRecord>& tests() const { return tests_; }

private:
    void onExport();

    std::vector<records::ProductionRecord> tests_;
    ui::OperatorDialogs& dialogs_;
    QTreeWidget* tree_ = nullptr;
    QLabel* exported_ = nullptr;
};

}  // namespace vfd::testtool

// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/results_window.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "records/csv.h"
#include "testtool/record_words.h"
#include "testtool/results_charts.h"
#include "ui/widgets.h"

namespace vfd::testtool {

namespace {

using records::ProductionRecord;

// The records table's headers; cellsOf gives its cells in this same order, so a column added or
// moved here must be added or moved there too.
const char* const kColumns[] = {"Time",          "Station", "Model",   "Unit",
                                "Serial number", "Verdict", "Failure", "How it ended"};

// The Range choices, in the order of the Range values: the combo's index is cast straight to Range
// when the user picks one, and applyRange sets the index back from a Range, so this list and the
// enum must keep the same order.
const char* const kRanges[] = {"Today", "Yesterday", "Last 7 days", "Last 30 days", "Chosen"};

// Minutes only for the From and To fields; the records table shows seconds as well.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QDateTimeEdit* makeMoment(const char* name, const QString& spoken, QWidget* parent) {
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(spoken);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(kTimeFormat);
    return edit;
}

// A read-only table where one whole row is chosen at a time; the records, failing-steps and
// by-hour tables are all made here.
QTableWidget* makeTable(const char* name, const QString& spoken, const QStringList& headers,
                        QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setAccessibleName(spoken);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next control instead of walking its cells; the arrow keys
    // walk them.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Puts one new item in each cell from column 0 on; callers set the row count first, and columns
// beyond the given cells are left untouched.
void fillRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int column = 0; column < cells.size(); ++column) {
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

// One record as the records table's row, in kColumns order: start time with seconds, station,
// model, unit label, serial number, verdict, failure code and how the test ended.
QStringList cellsOf(const ProductionRecord& r) {
    return {r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            r.station,
            r.modelCaption,
            r.unitLabel,
            r.serialNumber,
            verdictWord(r.verdict),
            records::textOf(records::failureCodeText(r.failureCode)),
            r.ending};
}

// Chart and table side by side with equal stretch; in a build without charts the chart is null and
// the table alone fills the page.
QWidget* chartPage(const char* name, QWidget* chart, QTableWidget* table, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(page);
    if (chart != nullptr) {
        layout->addWidget(chart, 1);
    }
    layout->addWidget(table, 1);
    return page;
}

QString stepWords(records::Step step) {
    return records::textOf(records::stepName(step));
}

// A negative time means none was taken and gives an empty cell: 250 gives "250 ms", -1 gives "".
QString millis(qint64 ms) {
    return ms < 0 ? QString() : QStringLiteral("%1 ms").arg(ms);
}

}  // namespace

// Builds the controls, their layout, tab order and connections, then applies Today, which fills
// the window once before it is first shown.
ResultsWindow::ResultsWindow(records::RecordStore& store, ui::OperatorDialogs& dialogs,
                             QWidget* parent)
    : QDialog(parent), store_(store), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Results"));
    setWindowTitle(kResultsCaption);

    // Filled in kRanges order, so an item's index is its Range value.
    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("Range"));
    range_->setAccessibleName(QStringLiteral("Range"));
    for (const char* name : kRanges) {
        range_->addItem(QLatin1String(name));
    }
    auto* rangeLabel =
        ui::makeLabel("RangeLabel", QStringLiteral("R&ange:"), QStringLiteral("Range"), this);
    rangeLabel->setBuddy(range_);
    from_ = makeMoment("From", QStringLiteral("From"), this);
    // To is not included: applyRange sets it to the midnight after the range's last day.
    to_ = makeMoment("To", QStringLiteral("To, not included"), this);
    auto* fromLabel =
        ui::makeLabel("FromLabel", QStringLiteral("&From:"), QStringLiteral("From"), this);
    fromLabel->setBuddy(from_);
    auto* toLabel = ui::makeLabel("ToLabel", QStringLiteral("&To:"), QStringLiteral("To"), this);
    toLabel->setBuddy(to_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search serial number or unit"));
    search_->setPlaceholderText(QStringLiteral("Serial number or unit"));
    search_->setClearButtonEnabled(true);
    auto* searchLabel = ui::makeLabel("SearchLabel", QStringLiteral("&Search:"),
                                      QStringLiteral("Search serial number or unit"), this);
    searchLabel->setBuddy(search_);

    // Filled by showFigures from the store's figures for the range.
    figuresLine_ = ui::makeLabel("Figures", QString(), QStringLiteral("Figures"), this);
    figuresLine_->setWordWrap(true);
    figuresLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until refresh finds records the line database refused.
    refused_ =
        ui::makeLabel("Refused", QString(), QStringLiteral("Refused by the line database"), this);
    refused_->setWordWrap(true);
    refused_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refused_->hide();

    QStringList headers;
    for (const char* column : kColumns) {
        headers << QLatin1String(column);
    }
    table_ = makeTable("Records", QStringLiteral("Records, newest first"), headers, this);
    // Lets eventFilter take Enter on a record before the dialog's default button does.
    table_->installEventFilter(this);
    shownNote_ = ui::makeLabel("ShownNote", QString(), QStringLiteral("Records shown"), this);

    paretoTable_ = makeTable("ParetoTable", QStringLiteral("Failing steps"),
                             {QStringLiteral("Failure"), QStringLiteral("Failed tests"),
                              QStringLiteral("Share so far"), QStringLiteral("What it means")},
                             this);
    // Null in a build without charts; chartPage and drawPareto both leave a null view out.
    paretoChart_ = makeChartView("ParetoChart", QStringLiteral("Failing steps chart"), this);
    hourTable_ =
        makeTable("HourTable", QStringLiteral("By hour"),
                  {QStringLiteral("Hour"), QStringLiteral("Tests"), QStringLiteral("Units"),
                   QStringLiteral("First pass"), QStringLiteral("First-pass yield")},
                  this);
    hourChart_ = makeChartView("HourChart", QStringLiteral("By hour chart"), this);

    auto* recordsPage = new QWidget(this);
    recordsPage->setObjectName(QStringLiteral("RecordsPage"));
    auto* recordsLayout = new QVBoxLayout(recordsPage);
    recordsLayout->addWidget(table_, 1);
    recordsLayout->addWidget(shownNote_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("ResultsPages"));
    pages_->setAccessibleName(QStringLiteral("Results pages"));
    // The tab mnemonics (Alt+O, Alt+P, Alt+H) are matched again in eventFilter to move focus into
    // the page's table.
    pages_->addTab(recordsPage, QStringLiteral("Rec&ords"));
    pages_->addTab(chartPage("ParetoPage", paretoChart_, paretoTable_, this),
                   QStringLiteral("Failing ste&ps"));
    pages_->addTab(chartPage("HourPage", hourChart_, hourTable_, this), QStringLiteral("By &hour"));
    // The tab bar's shortcut events go through eventFilter so that a mnemonic also moves the
    // keyboard into the page's table.
    pages_->tabBar()->installEventFilter(this);

    export_ = ui::makeButton("Export", QStringLiteral("&Export CSV..."), this);
    export_->setAccessibleName(QStringLiteral("Export CSV"));
    export_->setAccessibleDescription(QStringLiteral("The records of the range and the search"));
    exportJson_ = ui::makeButton("ExportJsonLines", QStringLiteral("Export &JSON Lines..."), this);
    exportJson_->setAccessibleName(QStringLiteral("Export JSON Lines"));
    exported_ = ui::makeLabel("Exported", QString(), QStringLiteral("Export result"), this);
    close_ = ui::makeButton("Close", QStringLiteral("&Close"), this);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rangeLabel);
    rangeRow->addWidget(range_);
    rangeRow->addWidget(fromLabel);
    rangeRow->addWidget(from_);
    rangeRow->addWidget(toLabel);
    rangeRow->addWidget(to_);
    rangeRow->addWidget(searchLabel);
    rangeRow->addWidget(search_, 1);

    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(export_);
    exportRow->addWidget(exportJson_);
    exportRow->addWidget(exported_, 1);
    exportRow->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rangeRow);
    layout->addWidget(figuresLine_);
    layout->addWidget(refused_);
    layout->addWidget(pages_, 1);
    layout->addLayout(exportRow);

    // Tab walks range, From, To, search, pages, records table, the two exports, then Close.
    setTabOrder(range_, from_);
    setTabOrder(from_, to_);
    setTabOrder(to_, search_);
    setTabOrder(search_, pages_);
    setTabOrder(pages_, table_);
    setTabOrder(table_, export_);
    setTabOrder(export_, exportJson_);
    setTabOrder(exportJson_, close_);

    // Every change of the search text queries the store again.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // activated is emitted only on the user's own choice, not on setCurrentIndex, so applyRange
    // setting the index does not call applyRange again.
    connect(range_, &QComboBox::activated, this,
            [this](int index) { applyRange(static_cast<Range>(index)); });
    for (QDateTimeEdit* edit : {from_, to_}) {
        // A date edited by hand makes the range Chosen; settingRange_ keeps applyRange and
        // setRange from doing this, and from refreshing once per field they set.
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!settingRange_) {
                range_->setCurrentIndex(static_cast<int>(Range::Chosen));
                refresh();
            }
        });
    }
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { openHistory(row); });
    connect(export_, &QPushButton::clicked, this, [this] { onExport(records::ExportFormat::Csv); });
    connect(exportJson_, &QPushButton::clicked, this,
            [this] { onExport(records::ExportFormat::JsonLines); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(980, 560);
    // Also sets fresh_ through refresh, so the first show does not query again.
    applyRange(Range::Today);
}

// Refreshes only if the window was hidden since its last refresh: hideEvent clears fresh_, and
// refresh sets it.
void ResultsWindow::showEvent(QShowEvent* event) {
    if (!fresh_) {
        refresh();
    }
    QDialog::showEvent(event);
}

void ResultsWindow::hideEvent(QHideEvent* event) {
    fresh_ = false;
    QDialog::hideEvent(event);
}

// The window filters events for both the tab bar and the records table.
bool ResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    // A page's mnemonic (Alt+O, Alt+P, Alt+H) shows the page and takes the keyboard into its
    // table, as a label's does for its field: the arrow keys and Enter then work on the rows at
    // once. The tab bar alone would show the page and leave the keyboard where it was.
    if (event->type() == QEvent::Shortcut && pages_ != nullptr && watched == pages_->tabBar()) {
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (int i = 0; i < pages_->count(); ++i) {
            if (QKeySequence::mnemonic(pages_->tabText(i)) == key) {
                pages_->setCurrentIndex(i);
                // Each page built in the constructor holds one table; the records page holds
                // table_.
                pages_->widget(i)->findChild<QTableWidget*>()->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
    }
    // Enter on a record opens its unit's history; the dialog's own default button would take
    // it otherwise.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only with a current row; otherwise Enter goes on to the dialog.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && table_->currentRow() >= 0) {
            openHistory(table_->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The range fields as they stand, and the search text without surrounding spaces.
records::RecordQuery ResultsWindow::query() const {
    return {from_->dateTime(), to_->dateTime(), search_->text().trimmed()};
}

// Sets a range from outside; both fields change under settingRange_, so the window refreshes once,
// at the end, and the range shows as Chosen.
void ResultsWindow::setRange(const QDateTime& from, const QDateTime& to) {
    settingRange_ = true;
    from_->setDateTime(from);
    to_->setDateTime(to);
    settingRange_ = false;
    range_->setCurrentIndex(static_cast<int>(Range::Chosen));
    refresh();
}

// Day-based ranges from midnight to the midnight after the last day; on the 20th, Last 7 days runs
// from the 14th 00:00 to the 21st 00:00. Chosen keeps the fields as they are and only refreshes.
void ResultsWindow::applyRange(Range range) {
    const QDate today = QDate::currentDate();
    QDate first = today;
    QDate last = today;
    switch (range) {
        case Range::Today:
        case Range::Chosen:
            break;
        case Range::Yesterday:
            // From yesterday's midnight to today's.
            first = last = today.addDays(-1);
            break;
        case Range::Last7Days:
            first = today.addDays(-6);
            break;
        case Range::Last30Days:
            first = today.addDays(-29);
            break;
    }
    if (range != Range::Chosen) {
        settingRange_ = true;
        from_->setDateTime(QDateTime(first, QTime(0, 0)));
        to_->setDateTime(QDateTime(last.addDays(1), QTime(0, 0)));
        settingRange_ = false;
    }
    range_->setCurrentIndex(static_cast<int>(range));
    refresh();
}

// Shows at most kShown of the newest matching records, then the figures for the range and the
// count of refused records.
void ResultsWindow::refresh() {
    const records::RecordQuery q = query();
    shown_ = store_.find(q, kShown);
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
        fillRow(table_, row, cellsOf(shown_[static_cast<std::size_t>(row)]));
    }
    table_->resizeColumnsToContents();
    // A list shorter than kShown is all there is; a full one may not be, so the store counts the
    // matches. With the list full and count() larger, the note names both numbers and says the
    // export writes all of them.
    const qint64 found = static_cast<qint64>(shown_.size()) < kShown
                             ? static_cast<qint64>(shown_.size())
                             : store_.count(q);
    shownNote_->setText(found > static_cast<qint64>(shown_.size())
                            ? QStringLiteral("The newest %1 of %2 records; all %2 are exported.")
                                  .arg(shown_.size())
                                  .arg(found)
                            : QStringLiteral("%1 records.").arg(found));
    shownNote_->setAccessibleName(shownNote_->text());
    // The figures cover the whole range; the search text narrows only the records list.
    figures_ = store_.figures(q.from, q.to);
    showFigures();
    // Records the line database would not take stay here, whatever the range.
    if (const int refused = store_.refusedCount(); refused > 0) {
        refused_->setText(
            QStringLiteral("%1 %2 refused by the line database, the newest: %3")
                .arg(refused)
                .arg(refused == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                .arg(store_.lastRefusal()));
        refused_->setAccessibleDescription(refused_->text());
        refused_->show();
    } else {
        refused_->hide();
    }
    fresh_ = true;
}

// Fills the figures line, the failing-steps table with a running share, the by-hour or by-day
// table, and the two charts from figures_.
void ResultsWindow::showFigures() {
    const records::YieldFigures& f = figures_;
    figuresLine_->setText(figuresLine(f));
    figuresLine_->setAccessibleName(QStringLiteral("Figures: ") + figuresLine_->text());

    paretoTable_->setRowCount(static_cast<int>(f.pareto.size()));
    int sum = 0;
    for (int row = 0; row < static_cast<int>(f.pareto.size()); ++row) {
        const records::ParetoBar& bar = f.pareto[static_cast<std::size_t>(row)];
        // The running sum gives each code's share so far: with 20 failed tests and codes failing 8
        // and 6 times, the rows show 40% and 70%; std::max(1, …) keeps a range with no failed
        // tests from dividing by zero.
        sum += bar.failed;
        fillRow(paretoTable_, row,
                {bar.code.isEmpty() ? QStringLiteral("(no code)") : bar.code,
                 QString::number(bar.failed),
                 percentText(static_cast<double>(sum) / std::max(1, f.failedTests)),
                 failureMeaning(bar.code)});
    }
    paretoTable_->resizeColumnsToContents();

    // Every bucket gets a row, the empty ones too; the chart drops empty buckets at either end.
    hourTable_->setRowCount(static_cast<int>(f.buckets.size()));
    // The name follows the figures' bucket size, hour or day.
    hourTable_->setAccessibleName(f.bucketSize == records::BucketSize::Hour
                                      ? QStringLiteral("By hour")
                                      : QStringLiteral("By day"));
    for (int row = 0; row < static_cast<int>(f.buckets.size()); ++row) {
        const records::Bucket& b = f.buckets[static_cast<std::size_t>(row)];
        fillRow(hourTable_, row,
                {bucketName(f, b), QString::number(b.tests), QString::number(b.units),
                 QString::number(b.firstPassed), percentText(b.firstPassYield())});
    }
    hourTable_->resizeColumnsToContents();

    // Both draw calls do nothing in a build without charts, where the views are null.
    drawPareto(paretoChart_, f);
    drawBuckets(hourChart_, f);
}

// The row indexes shown_, which refresh filled in the table's row order; a row outside it is
// ignored.
void ResultsWindow::openHistory(int row) {
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        return;
    }
    const ProductionRecord& r = shown_[static_cast<std::size_t>(row)];
    // A test with neither a unit label nor a serial number has no history to look up.
    if (r.unit().isEmpty()) {
        dialogs_.message(
            QStringLiteral("This test named no unit: no label was typed and no serial "
                           "number was read."));
        return;
    }
    // Shown modally; the store looks the history up by both the label and the serial number.
    UnitHistoryWindow history(store_.history(r.unitLabel, r.serialNumber), r.unit(), dialogs_,
                              this);
    history.exec();
}

// Writes every record matching the range and the search, not only those shown, in the chosen
// format.
void ResultsWindow::onExport(records::ExportFormat format) {
    const records::RecordQuery q = query();
    // An empty range, To equal to From, is refused as well.
    if (q.to <= q.from) {
        dialogs_.message(QStringLiteral("The range ends before it begins."));
        return;
    }
    const bool csv = format == records::ExportFormat::Csv;
    const QString file = dialogs_.chooseSaveFile(csv ? kCsvFilter : kJsonLinesFilter);
    // An empty name means the operator cancelled the file dialog.
    if (file.isEmpty()) {
        return;
    }
    const records::Exported written = store_.exportRecords(q, format, file);
    if (!written.outcome.ok()) {
        dialogs_.message(QStringLiteral("The %1 file %2 could not be written.")
                             .arg(csv ? QStringLiteral("CSV") : QStringLiteral("JSON Lines"), file),
                         written.outcome.systemWords);
        return;
    }
    // Only the file's name is shown, not its folder.
    exported_->setText(QStringLiteral("%1 records written to %2")
                           .arg(written.records)
                           .arg(QFileInfo(file).fileName()));
    exported_->setAccessibleName(exported_->text());
}

// One top-level item per test, holding one child item per step that ran or started; the window
// keeps the tests for its export.
UnitHistoryWindow::UnitHistoryWindow(std::vector<records::ProductionRecord> tests,
                                     const QString& unit, ui::OperatorDialogs& dialogs,
                                     QWidget* parent)
    : QDialog(parent), tests_(std::move(tests)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("UnitHistory"));
    setWindowTitle(QStringLiteral("History of %1").arg(unit));

    auto* summary = ui::makeLabel(
        "HistorySummary",
        QStringLiteral("%1 tests of %2, the oldest first.").arg(tests_.size()).arg(unit), QString(),
        this);
    summary->setAccessibleName(summary->text());

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("HistoryTests"));
    tree_->setAccessibleName(QStringLiteral("Tests of %1").arg(unit));
    tree_->setHeaderLabels({QStringLiteral("Test or step"), QStringLiteral("Outcome"),
                            QStringLiteral("Code"), QStringLiteral("Start"), QStringLiteral("Took"),
                            QStringLiteral("Details")});
    for (const ProductionRecord& r : tests_) {
        auto* test = new QTreeWidgetItem(
            tree_,
            {QStringLiteral("%1 on %2 (%3, %4)")
                 .arg(r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.station,
                      r.modelCaption,
                      r.unitLabel.isEmpty() ? r.serialNumber
                                            : r.unitLabel + QStringLiteral(" / ") + r.serialNumber),
             verdictWord(r.verdict), records::textOf(records::failureCodeText(r.failureCode)),
             QString(), millis(r.durationMs), r.ending});
        // Walks all kStepCount steps in their numeric order.
        for (int s = 0; s < records::kStepCount; ++s) {
            const auto step = static_cast<records::Step>(s);
            const records::StepResult& result = r.step(step);
            // A step is left out only if it never ran and never started; one with a start time
            // stays, even as NotRun.
            if (result.outcome == records::StepOutcome::NotRun && result.startMs < 0) {
                continue;
            }
            QString details = result.detail;
            // A step that loaded an image shows where it came from and the first 12 characters of
            // its SHA-256 before the detail.
            if (!result.imageOrigin.isEmpty()) {
                details = QStringLiteral("%1 (sha256 %2) %3")
                              .arg(result.imageOrigin, result.imageSha256.left(12), details);
            }
            // Columns: step name, outcome, failure code, start, time taken and details.
            new QTreeWidgetItem(
                test, {stepWords(step), records::textOf(records::outcomeText(result.outcome)),
                       records::textOf(records::failureCodeText(result.code)),
                       millis(result.startMs), millis(result.durationMs), details.trimmed()});
        }
    }
    tree_->expandAll();
    for (int c = 0; c < tree_->columnCount(); ++c) {
        tree_->resizeColumnToContents(c);
    }
    // The last listed test is the current one at the start.
    if (tree_->topLevelItemCount() > 0) {
        tree_->setCurrentItem(tree_->topLevelItem(tree_->topLevelItemCount() - 1));
    }

    auto* exportButton = ui::makeButton("HistoryExport", QStringLiteral("&Export CSV..."), this);
    exportButton->setAccessibleName(QStringLiteral("Export the unit's tests as CSV"));
    exported_ = ui::makeLabel("HistoryExported", QString(), QStringLiteral("Export result"), this);
    auto* close = ui::makeButton("HistoryClose", QStringLiteral("&Close"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addWidget(exported_, 1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);

    connect(exportButton, &QPushButton::clicked, this, &UnitHistoryWindow::onExport);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    tree_->setFocus();
    resize(900, 480);
}

// Writes the tests this window was given, without reading the store again.
void UnitHistoryWindow::onExport() {
    const QString file = dialogs_.chooseSaveFile(ResultsWindow::kCsvFilter);
    if (file.isEmpty()) {
        return;
    }
    // The CSV text is built in memory and written to the file in one piece.
    const records::StoreOutcome written =
        records::writeFileWhole(file, records::recordsCsv(tests_));
    if (!written.ok()) {
        dialogs_.message(QStringLiteral("The CSV file %1 could not be written.").arg(file),
                         written.systemWords);
        return;
    }
    exported_->setText(QStringLiteral("%1 tests written to %2")
                           .arg(tests_.size())
                           .arg(QFileInfo(file).fileName()));
    exported_->setAccessibleName(exported_->text());
}

}  // namespace vfd::testtool

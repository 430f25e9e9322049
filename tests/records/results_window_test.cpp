// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#if VFD_HAVE_CHARTS
#include <QChartView>
#endif
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "records/csv.h"
#include "records/record_store.h"
#include "records_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/widget_lookup.h"
#include "testtool/record_words.h"
#include "testtool/results_window.h"

namespace vfd::testtool {
namespace {

using records::ProductionRecord;
using records::Verdict;
using vfd::testing::named;

// Each test gets a fresh store file in its own temporary folder, filled in SetUp with the same
// four records.
class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // open() must succeed before add(); ASSERT stops SetUp, and with it the test, on failure.
        ASSERT_TRUE(store.open().outcome.ok());
        // No time zone is given, so t0 is local time, the same as kFirstDay and kAfterLastDay.
        const QDateTime t0(QDate(2026, 12, 10), QTime(9, 14));
        // Four records: VD000001 on 11 December with a +05:30 offset and failed; VD000002 passed
        // at t0 on "Station 3"; VD000102 failed a day later; one ended early on the third day with
        // no serial number.
        all = {records::testing::fullRecord("VD000001"),
               records::testing::recordAt(t0, Verdict::Passed, "VD000002", "Station 3"),
               records::testing::recordAt(t0.addDays(1), Verdict::Failed, "VD000102"),
               records::testing::recordAt(t0.addDays(2), Verdict::EndedEarly, "")};
        // The ending is set after recordAt so that the record's ending column shows "line lost".
        all.back().ending = QStringLiteral("line lost");
        for (const ProductionRecord& r : all) {
            ASSERT_TRUE(store.add(r).ok());
        }
    }
    // Every row of the column must have an item; a missing one would be dereferenced as null.
    QStringList column(QTableWidget* table, int c) const {
        QStringList cells;
        for (int r = 0; r < table->rowCount(); ++r) {
            cells << table->item(r, c)->text();
        }
        return cells;
    }

    // Declared before store: members are built in declaration order, so dir exists when store
    // takes its path, and it is removed only after store is destroyed.
    QTemporaryDir dir;
    records::RecordStore store{dir.filePath(QStringLiteral("records.sqlite"))};
    std::vector<ProductionRecord> all;
    // Stands in for the file and message dialogs; tests preset `files` and read back `filters`,
    // `messages` and `details`.
    vfd::testing::ScriptedDialogs dialogs;
};

// The three days the fixture's records were kept on, local time.
const QDateTime kFirstDay(QDate(2026, 12, 10), QTime(0, 0));
// An exclusive end: midnight after the third day, so the range holds all three days.
const QDateTime kAfterLastDay(QDate(2026, 12, 13), QTime(0, 0));

TEST_F(ResultsWindowTest, ListsTheRecordsOfTheRangeAndFindsThemBySerialNumberOrUnit) {
    ResultsWindow window(store, dialogs);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Results"));
    auto* table = named<QTableWidget>(window, QStringLiteral("Records"));
    window.setRange(kFirstDay, kAfterLastDay);
    // Rows come newest first; column 4 is the serial number, empty for the ended-early record.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(column(table, 4), (QStringList{"", "VD000102", "VD000001", "VD000002"}));
    // Column 5 holds the verdict words, 6 the failure code, 7 the ending, 0 the local start time
    // and 1 the station.
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("ended early"));
    EXPECT_EQ(table->item(0, 7)->text(), QStringLiteral("line lost"));
    EXPECT_EQ(table->item(2, 6)->text(), QStringLiteral("readback.mismatch"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("2026-12-10 09:14:00"));
    EXPECT_EQ(table->item(3, 1)->text(), QStringLiteral("Station 3"));

    auto* search = named<QLineEdit>(window, QStringLiteral("Search"));
    // "0001" is found inside VD000102 and VD000001 but not VD000002, so two rows remain, still
    // newest first.
    search->setText(QStringLiteral("0001"));
    EXPECT_EQ(column(table, 4), (QStringList{"VD000102", "VD000001"}));
    // The search also matches the unit label, which only VD000001's record has.
    search->setText(QStringLiteral("U-0042"));  // the unit label of VD000001
    EXPECT_EQ(column(table, 4), QStringList{"VD000001"});
    search->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(table->rowCount(), 0);
    search->clear();
    // A range that holds one day of them.
    window.setRange(kFirstDay.addDays(1), kFirstDay.addDays(2));
    EXPECT_EQ(column(table, 4), (QStringList{"VD000102", "VD000001"}));
    EXPECT_EQ(named<QComboBox>(window, QStringLiteral("Range"))->currentText(), "Chosen");

    // A record the line database refused is named with the server's words.
    auto* refused = named<QLabel>(window, QStringLiteral("Refused"));
    EXPECT_TRUE(refused->isHidden());
    // VD000002's record is marked refused after the window loaded, so the label shows it only once
    // setRange reads the store again.
    ASSERT_TRUE(store.markRefused(all[1].key, QStringLiteral("violates check constraint")).ok());
    window.setRange(kFirstDay, kAfterLastDay);
    EXPECT_FALSE(refused->isHidden());
    EXPECT_EQ(refused->text(), QStringLiteral("1 record refused by the line database, the "
                                              "newest: violates check constraint"));
}

TEST_F(ResultsWindowTest, ShowsTheFiguresOfTheRangeAsTextChartsAndTables) {
    ResultsWindow window(store, dialogs);
    // Units are told apart by serial number: three units, with VD000002 the only pass, so 1 of 3
    // rounds to 33% for both first-pass and final yield; the ended-early test counts as a test but
    // not a unit.
    window.setRange(kFirstDay, kAfterLastDay);
    // VD000002 passed, VD000001 and VD000102 failed; the ended test counts apart.
    EXPECT_EQ(named<QLabel>(window, QStringLiteral("Figures"))->text(),
              QStringLiteral("3 units, first pass 1 (33%), final 1 (33%); 4 tests, 1 ended early"));
    auto* pareto = named<QTableWidget>(window, QStringLiteral("ParetoTable"));
    // Two failures give two bars of one each: VD000102's, which has no failure code, and
    // VD000001's readback mismatch; the second row shows 100% in column 2 and the code's words in
    // column 3.
    ASSERT_EQ(pareto->rowCount(), 2);
    EXPECT_EQ(pareto->item(0, 0)->text(), QStringLiteral("(no code)"));
    EXPECT_EQ(pareto->item(1, 0)->text(), QStringLiteral("readback.mismatch"));
    EXPECT_EQ(pareto->item(1, 2)->text(), QStringLiteral("100%"));
    EXPECT_EQ(pareto->item(1, 3)->text(), QStringLiteral("the test image came back changed"));
    // Three days are counted by day; the charts draw what the tables hold.
    auto* byHour = named<QTableWidget>(window, QStringLiteral("HourTable"));
    // Three days give three rows by day; row 0 is 10 December, where VD000002's single test
    // passed, so 1 test and 100%.
    ASSERT_EQ(byHour->rowCount(), 3);
    EXPECT_EQ(byHour->accessibleName(), QStringLiteral("By day"));
    EXPECT_EQ(byHour->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(byHour->item(0, 4)->text(), QStringLiteral("100%"));
#if VFD_HAVE_CHARTS
    // Each chart must exist, hold two series and carry an accessible name.
    for (const char* name : {"ParetoChart", "HourChart"}) {
        QChartView* view = named<QChartView>(window, QLatin1String(name));
        ASSERT_NE(view->chart(), nullptr) << name;
        EXPECT_EQ(view->chart()->series().size(), 2) << name;
        EXPECT_FALSE(view->accessibleName().isEmpty()) << name;
    }
#else
    // Without Qt Charts the tables stand alone.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("ParetoChart")), nullptr);
#endif
    // An empty range: no yield, and charts without bars.
    window.setRange(kAfterLastDay, kAfterLastDay.addDays(1));
    EXPECT_EQ(named<QLabel>(window, QStringLiteral("Figures"))->text(),
              QStringLiteral("0 units; 0 tests"));
    EXPECT_EQ(pareto->rowCount(), 0);
}

// Enter (or a double-click) on a record shows every test of its unit, steps and all, across
// every day, and exports them.
TEST_F(ResultsWindowTest, EnterOnARecordOpensItsUnitsHistory) {
    ResultsWindow window(store, dialogs);
    window.setRange(kFirstDay, kAfterLastDay);
    // A retest of VD000001 a week later, out of the range shown.
    const ProductionRecord later = records::testing::recordAt(
        QDateTime(QDate(2026, 12, 18), QTime(8, 0)), Verdict::Passed, "VD000001");
    ASSERT_TRUE(store.add(later).ok());
    auto* table = named<QTableWidget>(window, QStringLiteral("Records"));
    // The window must be shown and exposed for the key press to reach the table.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    table->setFocus();
    // Row 2 is VD000001's record under the newest-first order checked in the first test.
    table->setCurrentCell(2, 0);
    ASSERT_EQ(table->item(2, 4)->text(), QStringLiteral("VD000001"));
    const QString file = dir.filePath(QStringLiteral("history.csv"));
    dialogs.files = {file};
    QStringList seen;
    // The history opens as a modal dialog whose own event loop runs this zero-delay timer; the
    // lambda reads the dialog, exports, then accepts it so keyClick returns. If no modal widget is
    // active it returns early and `seen` stays short.
    QTimer::singleShot(0, &window, [&] {
        auto* history = qobject_cast<UnitHistoryWindow*>(QApplication::activeModalWidget());
        if (history == nullptr) {
            return;
        }
        seen << history->windowTitle();
        auto* tree = named<QTreeWidget>(*history, QStringLiteral("HistoryTests"));
        seen << QString::number(tree->topLevelItemCount());
        // The first test's steps, as they ran.
        QTreeWidgetItem* first = tree->topLevelItem(0);
        // The first test is VD000001's failed one, with five steps; child 4 is its fifth, the test
        // image, shown with name, outcome, code and start time "4100 ms".
        seen << first->text(1) << QString::number(first->childCount());
        seen << first->child(4)->text(0) << first->child(4)->text(1) << first->child(4)->text(2)
             << first->child(4)->text(3);
        // The export asks the scripted dialogs for a file and gets history.csv.
        named<QPushButton>(*history, QStringLiteral("HistoryExport"))->click();
        history->accept();
    });
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(seen, (QStringList{"History of =U-0042, \"left\"", "2", "failed", "5", "test_image",
                                 "failed", "readback.mismatch", "4100 ms"}));
    // The CSV holds both of the unit's tests; the last one is compared whole with the retest, so
    // every field must survive the round trip.
    const auto back = records::recordsFromCsv(records::testing::bytesOf(file));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2U);
    EXPECT_EQ(back->back(), later);
}

// From the keyboard alone: a page's letter takes the keyboard into its table, so Alt+O, Down
// and Enter open the second record's unit; Alt+P and Alt+H land in their pages' tables.
TEST_F(ResultsWindowTest, APagesLetterTakesTheKeyboardIntoItsTable) {
    // The window must be active so the focus widget, which press() types into, lies inside it.
    ResultsWindow window(store, dialogs);
    window.setRange(kFirstDay, kAfterLastDay);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keys go to whatever widget has focus now, so each press follows the focus left by the one
    // before.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const auto focusName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // Alt+P and Alt+H each move focus into their page's table, not just to the page.
    press(Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(focusName(), QStringLiteral("ParetoTable"));
    press(Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(focusName(), QStringLiteral("HourTable"));
    // Typing in the search field, then to the records.
    named<QLineEdit>(window, QStringLiteral("Search"))->setFocus();
    // Alt+O works even from inside the search field and lands on the records table.
    press(Qt::Key_O, Qt::AltModifier);
    ASSERT_EQ(focusName(), QStringLiteral("Records"));
    // From the first row, Down selects the second: VD000102, whose record has no unit label, so
    // its history is titled by serial number.
    press(Qt::Key_Down);
    QString title;
    QTimer::singleShot(0, &window, [&] {
        if (auto* history = qobject_cast<UnitHistoryWindow*>(QApplication::activeModalWidget())) {
            title = history->windowTitle();
            history->accept();
        }
    });
    press(Qt::Key_Return);
    EXPECT_EQ(title, QStringLiteral("History of VD000102"));
}

TEST_F(ResultsWindowTest, ExportsTheRangeAndTheSearchShown) {
    // From 11 December onward, "VD0001" matches only VD000102; VD000001 holds "VD0000", not
    // "VD0001".
    ResultsWindow window(store, dialogs);
    window.setRange(kFirstDay.addDays(1), kAfterLastDay);
    named<QLineEdit>(window, QStringLiteral("Search"))->setText(QStringLiteral("VD0001"));
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    dialogs.files = {file};
    named<QPushButton>(window, QStringLiteral("Export"))->click();

    // One file dialog was asked for, with the CSV filter.
    ASSERT_EQ(dialogs.filters, QStringList{ResultsWindow::kCsvFilter});
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'\n').toStdString();
    const auto back = records::recordsFromCsv(records::testing::bytesOf(file));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<ProductionRecord>{all[2]}));
    // The count is written as "1 records", with no singular form.
    EXPECT_EQ(named<QLabel>(window, QStringLiteral("Exported"))->text(),
              QStringLiteral("1 records written to export.csv"));
}

TEST_F(ResultsWindowTest, ACancelledOrImpossibleExportWritesNothing) {
    ResultsWindow window(store, dialogs);
    auto* exportButton = named<QPushButton>(window, QStringLiteral("Export"));
    // An empty file name stands for a cancelled dialog: nothing is written and no message is
    // shown.
    dialogs.files = {QString()};
    exportButton->click();
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // From after To: the export is refused with a message before any file dialog, so filters still
    // holds only the cancelled one.
    window.setRange(kAfterLastDay, kFirstDay);
    exportButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.filters.size(), 1);  // no file was asked for

    window.setRange(kFirstDay, kAfterLastDay);
    // The path names folders that do not exist, so the write fails; the message says so and the
    // details carry the system's words.
    dialogs.files = {dir.filePath(QStringLiteral("no/such/folder/export.csv"))};
    exportButton->click();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages.back().contains(QStringLiteral("could not be written")));
    EXPECT_FALSE(dialogs.details.back().isEmpty());
}

TEST_F(ResultsWindowTest, EveryControlHasANameAndTheTabKeyReachesIt) {
    ResultsWindow window(store, dialogs);
    window.show();
    // Every listed control needs an accessible name and must take Tab focus.
    const QStringList order = {"Range",        "From",    "To",     "Search",
                               "ResultsPages", "Records", "Export", "ExportJsonLines",
                               "Close"};
    for (const QString& name : order) {
        QWidget* control = named<QWidget>(window, name);
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name.toStdString();
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << name.toStdString();
    }
    // The focus chain, as the tab key walks it, meets them in this order.
    QStringList met;
    // The walk starts at Range and records each listed name on its first meeting, skipping others;
    // it stops after a full circle or once all nine are met.
    QWidget* start = named<QWidget>(window, order.front());
    QWidget* w = start;
    do {
        if (order.contains(w->objectName()) && !met.contains(w->objectName())) {
            met << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != start && met.size() < order.size());
    EXPECT_EQ(met, order);
}

TEST(RecordWords, SayWhatTheOperatorNeeds) {
    EXPECT_EQ(waitingLine(3), QStringLiteral("Results: 3 waiting for the line database"));
    EXPECT_TRUE(waitingLine(0).isEmpty());
    records::YieldFigures f;
    f.tests = 17;
    f.units = 11;
    f.firstPassed = 5;
    f.finallyPassed = 9;
    f.retests = 4;
    f.endedEarly = 1;
    f.withoutIdentity = 1;
    // 5 of 11 is 45.45%, shown as 45%; 9 of 11 is 81.8%, shown as 82%: percentages round to the
    // nearest whole number.
    EXPECT_EQ(figuresLine(f), QStringLiteral("11 units, first pass 5 (45%), final 9 (82%); 17 "
                                             "tests, 4 retests, 1 ended early, 1 without a unit"));
    // With no units there is no yield to show, so the percentages and unit parts are left out.
    EXPECT_EQ(figuresLine(records::YieldFigures{}), QStringLiteral("0 units; 0 tests"));
    f = {};
    f.tests = 1;
    f.units = 1;
    f.firstPassed = 1;
    f.finallyPassed = 1;
    f.retests = 1;
    // With counts of one, "unit", "test" and "retest" stay singular.
    EXPECT_EQ(figuresLine(f),
              QStringLiteral("1 unit, first pass 1 (100%), final 1 (100%); 1 test, 1 retest"));

    ProductionRecord before = records::testing::recordAt(
        QDateTime(QDate(2026, 12, 11), QTime(9, 13, 59)), Verdict::Passed, "VD000001", "station 3");
    // On the same day only the time is shown; from the next day on the date comes first.
    EXPECT_EQ(passedBeforeLine(before, QDateTime(QDate(2026, 12, 11), QTime(15, 0))),
              QStringLiteral("VD000001 passed before, 09:14 on station 3"));
    EXPECT_EQ(passedBeforeLine(before, QDateTime(QDate(2026, 12, 12), QTime(8, 0))),
              QStringLiteral("VD000001 passed before, 2026-12-11 09:14 on station 3"));

    // The words name the folder, mention Start, and keep the system's own text as the detail.
    const ui::Words refused = wordsFor(
        records::StoreOutcome{records::StoreStatus::FolderNotWritable,
                              QStringLiteral("/srv/records"), QStringLiteral("Permission denied")});
    EXPECT_NE(refused.text.find("/srv/records is not writable"), std::string::npos);
    EXPECT_NE(refused.text.find("Start"), std::string::npos);
    EXPECT_EQ(refused.detail, "Permission denied");
}

}  // namespace
}  // namespace vfd::testtool

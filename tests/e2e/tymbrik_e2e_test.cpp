// SPDX-License-Identifier: GPL-3.0-or-later
// The test tool against the virtual display, through the operating system's serial layer: the
// screen test for every model, the range buttons, free text, and what a faulty display does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "file/settings_file.h"
#include "records/record_store.h"
#include "support/operator_hand.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "testtool/message_window.h"
#include "testtool/models.h"
#include "testtool/tymbrik_window.h"

namespace vfd::testtool {
namespace {

using testing::ScriptedDialogs;
using testing::SimProcess;

// A local day as the store's queries take it.
records::RecordQuery dayOf(const QDate& day) {
    return {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), {}};
}

class TymbrikOnVirtualDisplay : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(const QStringList& simOptions) {
        window.reset();
        sim.reset();
        testing::usePrivatePortFolder();
        sim = std::make_unique<SimProcess>(1, simOptions);
        ASSERT_TRUE(sim->started()) << sim->output().toStdString();
        TymbrikWindowServices services;
        services.dialogs = &dialogs;
        services.rangeFolders = {VFD_RANGE_FOLDER};
        // Each test keeps its records apart.
        services.recordsPath = recordsFolder.filePath(QStringLiteral("records.sqlite"));
        window = std::make_unique<TymbrikWindow>(services);
    }

    template <typename T>
    T* child(const QString& name) {
        return window->findChild<T*>(name);
    }
    void click(const char* name) { child<QPushButton>(QLatin1String(name))->click(); }

    ScriptedDialogs dialogs;
    QTemporaryDir recordsFolder;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TymbrikWindow> window;
    // The operator presses OK on the message window as soon as it shows.
    testing::OperatorHand hand{[this] { return window ? &window->messageWindow() : nullptr; }};
    QStringList& shown = hand.shown;
};

TEST_F(TymbrikOnVirtualDisplay, StartUpFindsTheDisplaysPort) {
    const auto* found = child<QComboBox>("auto_comport");
    ASSERT_GE(found->count(), 1);
    EXPECT_EQ(found->itemText(0), "Com 1");
    EXPECT_EQ(child<QComboBox>("Comm")->currentText(), "com 1");
}

TEST_F(TymbrikOnVirtualDisplay, EveryModelsScreenTestEndsOk) {
    QTemporaryDir dir;
    const QString file = dir.filePath("line-3.vfd");
    device::BodyBytes body{};
    body[5] = 1;
    const std::string message = "LINE 3 SETTINGS";
    std::copy(message.begin(), message.end(), body.begin() + 6);
    ASSERT_EQ(file::writeSettingsFile(file.toStdString(), body), "");
    dialogs.files.push_back(file);
    click("Command2");
    ASSERT_TRUE(window->fileImage());

    for (const auto& option : kModelOptions) {
        SCOPED_TRACE(std::string(option.objectName));
        shown.clear();
        child<QRadioButton>(QString::fromLatin1(option.objectName.data(),
                                                static_cast<qsizetype>(option.objectName.size())))
            ->click();
        sim->markOutput();
        click("ScreenTest");
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), "OK!") << shown.join(" | ").toStdString();
        const bool factory = option.model == Model::Cd5220Nr400Cd5220Russia;
        EXPECT_EQ(shown.size(), factory ? 2 : 1) << shown.join(" | ").toStdString();
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
        EXPECT_FALSE(window->port().isOpen());
        EXPECT_TRUE(child<QPushButton>("ScreenTest")->isEnabled());
        // The display showed all dots on during the visual test.
        EXPECT_TRUE(sim->waitForOutputAfterMark("████████████████████", 1000));
    }
    // The file option's run ends with the file's settings in the display, shown from its next
    // start.
    ASSERT_TRUE(sim->restart());
    EXPECT_TRUE(sim->waitForOutputAfterMark("LINE 3 SETTINGS", 1000))
        << sim->output().toStdString();
}

// A file the display's own configuration tool saved with a stand-by byte beyond the list loads,
// and a File Setting test downloads it as it is.
TEST_F(TymbrikOnVirtualDisplay, AnOlderFileWithAStandbyByteBeyondTheListGoesUnchanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath("older.vfd");
    device::BodyBytes body{};
    body[0] = 200;
    body[5] = 1;
    ASSERT_EQ(file::writeSettingsFile(file.toStdString(), body), "");
    dialogs.files.push_back(file);
    click("Command2");
    ASSERT_TRUE(window->fileImage()) << dialogs.details.join(" | ").toStdString();
    child<QRadioButton>(QStringLiteral("Option_EPSON_File"))->click();
    click("ScreenTest");
    ASSERT_EQ(shown.last(), "OK!") << shown.join(" | ").toStdString();
    QFile stored(sim->statePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QFile sent(file);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), sent.readAll());
}

TEST_F(TymbrikOnVirtualDisplay, RangeButtonsAndFreeTextReachTheDisplay) {
    sim->markOutput();
    click("Command3");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
    EXPECT_TRUE(sim->waitForOutputAfterMark("ÇüéâäàåçêëèïîìÄÅ")) << sim->output().toStdString();
    EXPECT_FALSE(window->port().isOpen());

    child<QLineEdit>("Text1")->setText("HELLO");
    sim->markOutput();
    click("Display");
    EXPECT_TRUE(sim->waitForOutputAfterMark("|HELLO")) << sim->output().toStdString();
    EXPECT_FALSE(window->port().isOpen());

    // Text in the operator's own language shows as typed; the euro sign, which code page 437
    // lacks, is refused at the keystroke.
    auto* text = child<QLineEdit>("Text1");
    text->clear();
    for (const QChar c : QString::fromUtf8("Preis 12,50 \u20ACGr\u00FC\u00DFe")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(text, &press);
    }
    EXPECT_EQ(text->text(), QString::fromUtf8("Preis 12,50 Gr\u00FC\u00DFe"));
    sim->markOutput();
    click("Display");
    // The text goes on where the last one ended, as on the display itself.
    EXPECT_TRUE(sim->waitForOutputAfterMark("Preis 12,50 Grü|ße")) << sim->output().toStdString();
}

// A tool at another speed than the display's gets nothing through, on the first send after
// start-up as on every later one: the port keeps the tool's speed until its bytes would have left a
// real wire, so the display always reads them at that speed. The same range file at the right
// speed, in between, arrives whole each time.
TEST_F(TymbrikOnVirtualDisplay, ARangeSentAtAnotherSpeedIsGarbledEveryTime) {
    auto* baud = child<QComboBox>("Baud");
    const QByteArray clean = QByteArrayLiteral("áíóúñÑªº¿⌐¬½¼¡«»");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        baud->setCurrentText(QStringLiteral("19200,n,8,1"));
        sim->markOutput();
        click("Command4");
        EXPECT_FALSE(sim->waitForOutputAfterMark(clean, 400)) << sim->output().toStdString();

        baud->setCurrentText(QStringLiteral("9600,n,8,1"));
        sim->markOutput();
        click("Command4");
        EXPECT_TRUE(sim->waitForOutputAfterMark(clean)) << sim->output().toStdString();
        // Another range clears the glass, so that the next clean send would show again.
        sim->markOutput();
        click("Command3");
        EXPECT_TRUE(sim->waitForOutputAfterMark("ÇüéâäàåçêëèïîìÄÅ"));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
}

// Every screen test leaves a record, kept before its verdict shows; a unit tested again after it
// passed is pointed out.
TEST_F(TymbrikOnVirtualDisplay, EachScreenTestIsRecordedBeforeItsVerdictShows) {
    std::vector<records::ProductionRecord> keptWhenShown;
    hand.onShown([&](const MessageWindow&) { keptWhenShown = window->recorder().store().last(1); });
    child<QCheckBox>(QStringLiteral("Check_SN"))->setChecked(true);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        shown.clear();
        click("ScreenTest");
        ASSERT_EQ(shown.last(), "OK!") << shown.join(" | ").toStdString();
        ASSERT_EQ(keptWhenShown.size(), 1u);
        const records::ProductionRecord& kept = keptWhenShown.front();
        EXPECT_EQ(kept.key, window->recorder().lastRecord().key);
        EXPECT_EQ(kept.verdict, records::Verdict::Passed);
        EXPECT_EQ(kept.ending, "OK!");
        EXPECT_EQ(kept.serialNumber, "VD000001");
        EXPECT_EQ(kept.modelName, "Option_EPSON_QV310");
        EXPECT_EQ(kept.port, "com 1");
        EXPECT_TRUE(kept.device.startsWith(QStringLiteral("/dev/pts/")))
            << kept.device.toStdString();
        EXPECT_EQ(kept.step(records::Step::Identity).outcome, records::StepOutcome::Passed);
        EXPECT_EQ(kept.step(records::Step::FactoryDownload).outcome, records::StepOutcome::NotRun);
    }
    EXPECT_TRUE(child<QLabel>(QStringLiteral("PassedBefore"))
                    ->text()
                    .startsWith(QStringLiteral("VD000001 passed before, ")));
    // The same unit twice: one unit that passed the first time, and one retest.
    EXPECT_TRUE(child<QLabel>(QStringLiteral("ResultsCounts"))
                    ->text()
                    .startsWith(QStringLiteral(
                        "Since start: 1 unit, first pass 1 (100%), final 1 (100%); 2 tests, 1 "
                        "retest")))
        << child<QLabel>(QStringLiteral("ResultsCounts"))->text().toStdString();

    // A run the line cut short is kept too, as ended early.
    QTimer::singleShot(700, [this] { sim->stop(); });
    click("ScreenTest");
    ASSERT_EQ(keptWhenShown.size(), 1u);
    EXPECT_EQ(keptWhenShown.front().verdict, records::Verdict::EndedEarly);
    EXPECT_EQ(keptWhenShown.front().ending, "Test not finished!");
    EXPECT_EQ(window->recorder().figuresSinceStart().tests, 3);
    EXPECT_EQ(window->recorder().figuresSinceStart().endedEarly, 1);
}

// A display switched off in the middle of a screen test: the run ends in the red window the
// operator watches, saying the test did not finish and what the line said.
TEST_F(TymbrikOnVirtualDisplay, ADisplayThatGoesAwayMidTestEndsInTheRedWindow) {
    // What the red window said beneath its verdict, as the operator's hand saw it.
    QStringList details;
    hand.onShown([&](const MessageWindow& box) { details << box.detail(); });
    child<QRadioButton>(QStringLiteral("Option_EPSON_QV310"))->click();
    QTimer::singleShot(700, [this] { sim->stop(); });
    click("ScreenTest");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), "Test not finished!") << shown.join(" | ").toStdString();
    ASSERT_FALSE(details.isEmpty());
    EXPECT_TRUE(details.last().startsWith(QStringLiteral("The connection on com 1 was lost")) ||
                details.last().startsWith(QStringLiteral("com 1 can't be opened")))
        << details.last().toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(" | ").toStdString();
    EXPECT_FALSE(window->port().isOpen());
    EXPECT_TRUE(child<QPushButton>("ScreenTest")->isEnabled());
}

TEST_F(TymbrikOnVirtualDisplay, ASilentDisplayFailsTheIdentityCheckAndTheToolStaysReady) {
    start({"--no-reply"});
    ASSERT_TRUE(window);
    click("ScreenTest");
    EXPECT_EQ(shown, QStringList{"VFD PID is Error."});
    EXPECT_FALSE(window->port().isOpen());
    EXPECT_TRUE(child<QPushButton>("ScreenTest")->isEnabled());
    EXPECT_FALSE(window->screenRun().busy());
}

TEST_F(TymbrikOnVirtualDisplay, ABadMarkerStopsTheRunBeforeTheDefaults) {
    start({"--bad-marker"});
    ASSERT_TRUE(window);
    click("ScreenTest");
    // In the verdict window, where the operator looks.
    EXPECT_EQ(shown, QStringList{"Receive Check bit Error !!"});
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(window->port().isOpen());
}

// What the station keeps of its last test, as an export writes it: one JSON line.
class RecordedOnVirtualDisplay : public TymbrikOnVirtualDisplay {
protected:
    QJsonObject lastExported() {
        const QString file = recordsFolder.filePath(QStringLiteral("last.jsonl"));
        const QDate today = QDate::currentDate();
        EXPECT_TRUE(window->recorder()
                        .store()
                        .exportRecords(dayOf(today), records::ExportFormat::JsonLines, file)
                        .outcome.ok());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The newest is the last line; the file ends with a line feed.
        EXPECT_GE(lines.size(), 2);
        return QJsonDocument::fromJson(lines.value(lines.size() - 2)).object();
    }
    static QJsonObject step(const QJsonObject& record, const QString& name) {
        for (const QJsonValue& s : record.value(QStringLiteral("steps")).toArray()) {
            if (s.toObject().value(QStringLiteral("name")).toString() == name) {
                return s.toObject();
            }
        }
        return {};
    }
    // Types a label into "Unit" as a barcode scanner does: the characters, then Enter.
    void scan(const QString& label) {
        auto* unit = child<QLineEdit>(QStringLiteral("Unit"));
        unit->setFocus();
        QTest::keyClicks(unit, label);
        QTest::keyClick(unit, Qt::Key_Return);
    }
    void showWindow() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(RecordedOnVirtualDisplay, AScannedUnitIsTestedAndTheVisualTestIsJudged) {
    showWindow();
    // What the operator saw, with the window's colour behind it.
    QStringList colours;
    hand.onShown([&](const MessageWindow& box) {
        colours << box.message() + QLatin1Char(' ') + box.background().name();
    });
    child<QCheckBox>(QStringLiteral("Visual"))->setChecked(true);
    child<QLineEdit>(QStringLiteral("Operator"))->setText(QStringLiteral("Ada"));
    // Dead dots: the operator answers Fail when all dots should be lit.
    hand.judge = [](const QString& question) { return question != "All dots lit?"; };
    scan(QStringLiteral("U-0001"));
    EXPECT_EQ(shown, QStringList({"All dots lit?", "Error!"}));
    EXPECT_EQ(colours.last(), QStringLiteral("Error! #ff0000"));
    // The next label goes where the scanner types.
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("Unit"))->text().isEmpty());
    EXPECT_EQ(window->focusWidget(), child<QLineEdit>(QStringLiteral("Unit")));

    QJsonObject record = lastExported();
    EXPECT_EQ(record.value("unit_label").toString(), "U-0001");
    EXPECT_EQ(record.value("unit_identity").toString(), "label");
    EXPECT_EQ(record.value("operator").toString(), "Ada");
    EXPECT_EQ(record.value("verdict").toString(), "failed");
    EXPECT_EQ(record.value("failure_code").toString(), "visual.all-on");
    EXPECT_EQ(step(record, "visual_test").value("outcome").toString(), "failed");
    EXPECT_EQ(step(record, "visual_test").value("code").toString(), "visual.all-on");
    EXPECT_EQ(step(record, "test_image").value("outcome").toString(), "not run");

    // Both screens pass: the run goes on to "OK!", on green.
    hand.judge = [](const QString&) { return true; };
    shown.clear();
    scan(QStringLiteral("U-0002"));
    EXPECT_EQ(shown, QStringList({"All dots lit?", "All dots dark?", "OK!"}));
    EXPECT_EQ(colours.last(), QStringLiteral("OK! #00c800"));
    record = lastExported();
    EXPECT_EQ(step(record, "visual_test").value("outcome").toString(), "passed");
    EXPECT_EQ(record.value("verdict").toString(), "passed");

    // Not judged: the screens are shown for their time, and the record never says "passed".
    child<QCheckBox>(QStringLiteral("Visual"))->setChecked(false);
    shown.clear();
    auto* start = child<QPushButton>(QStringLiteral("ScreenTest"));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    EXPECT_EQ(shown, QStringList{"OK!"});
    record = lastExported();
    EXPECT_EQ(step(record, "visual_test").value("outcome").toString(), "shown, not judged");
    EXPECT_EQ(record.value("unit_identity").toString(), "none");
    EXPECT_EQ(record.value("operator").toString(), "Ada");
    // Start keeps the focus when it started the test.
    EXPECT_EQ(window->focusWidget(), child<QPushButton>(QStringLiteral("ScreenTest")));
}

// A short shift as an operator runs it, and the figures a supervisor counts by hand from its
// list: U-01 passes; U-02 fails on its dead dots, U-03 passes, U-02 is retested and passes; a
// display is tested with no label and no serial number asked for; U-04 is cut short when its
// display goes away. Units U-01, U-02, U-03: first pass 2 of 3, final 3 of 3, one retest; the
// test without a unit and the one ended early count apart.
TEST_F(RecordedOnVirtualDisplay, AShiftsFirstPassYieldIsWhatAPersonCountsByHand) {
    showWindow();
    child<QCheckBox>(QStringLiteral("Visual"))->setChecked(true);
    const QDateTime shiftStart = QDateTime::currentDateTime().addSecs(-1);
    auto judgeAll = [this](bool allOnLit) {
        hand.judge = [allOnLit](const QString& q) { return allOnLit || q != "All dots lit?"; };
    };
    struct ShiftTest {
        const char* unit;
        bool allOnLit;
        const char* verdict;
    };
    for (const ShiftTest& t : {ShiftTest{"U-01", true, "OK!"}, ShiftTest{"U-02", false, "Error!"},
                               ShiftTest{"U-03", true, "OK!"}, ShiftTest{"U-02", true, "OK!"}}) {
        SCOPED_TRACE(t.unit);
        judgeAll(t.allOnLit);
        shown.clear();
        scan(QString::fromLatin1(t.unit));
        ASSERT_EQ(shown.value(shown.size() - 1), QLatin1String(t.verdict));
    }
    judgeAll(true);
    shown.clear();
    click("ScreenTest");  // no label, and "SN" is not ticked: no serial number either
    ASSERT_EQ(shown.value(shown.size() - 1), QStringLiteral("OK!"));
    QTimer::singleShot(700, [this] { sim->stop(); });
    scan(QStringLiteral("U-04"));
    ASSERT_EQ(window->recorder().lastRecord().verdict, records::Verdict::EndedEarly);

    const QString expected = QStringLiteral(
        "3 units, first pass 2 (67%), final 3 (100%); 6 tests, 1 retest, 1 ended early, 1 "
        "without a unit");
    EXPECT_TRUE(child<QLabel>(QStringLiteral("ResultsCounts"))
                    ->text()
                    .startsWith(QStringLiteral("Since start: ") + expected))
        << child<QLabel>(QStringLiteral("ResultsCounts"))->text().toStdString();

    // The same from the command line, beside the working station, as a shift report's script
    // asks for it.
    QProcess summary;
    summary.start(
        QStringLiteral(TYMBRIK_PATH),
        {QStringLiteral("--summary"), QStringLiteral("--json"), QStringLiteral("--records"),
         recordsFolder.filePath(QStringLiteral("records.sqlite")), QStringLiteral("--from"),
         shiftStart.toString(QStringLiteral("yyyy-MM-ddTHH:mm"))});
    ASSERT_TRUE(summary.waitForFinished(30000));
    ASSERT_EQ(summary.exitCode(), 0) << summary.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(summary.readAllStandardOutput()).object();
    EXPECT_EQ(json.value("units").toInt(), 3);
    EXPECT_EQ(json.value("first_passed").toInt(), 2);
    EXPECT_NEAR(json.value("first_pass_yield").toDouble(), 2.0 / 3.0, 1e-9);
    EXPECT_EQ(json.value("finally_passed").toInt(), 3);
    EXPECT_EQ(json.value("retests").toInt(), 1);
    EXPECT_EQ(json.value("tests").toInt(), 6);
    EXPECT_EQ(json.value("ended_early").toInt(), 1);
    EXPECT_EQ(json.value("without_unit").toInt(), 1);
    const QJsonArray pareto = json.value("pareto").toArray();
    ASSERT_EQ(pareto.size(), 1);
    EXPECT_EQ(pareto.at(0).toObject().value("code").toString(), "visual.all-on");
    EXPECT_EQ(pareto.at(0).toObject().value("failed").toInt(), 1);
}

TEST_F(RecordedOnVirtualDisplay, AUnitThatFailsItsIdentityCheckIsStillNamed) {
    start({"--no-reply"});
    ASSERT_TRUE(window);
    showWindow();
    scan(QStringLiteral("U-0003"));
    EXPECT_EQ(shown, QStringList{"VFD PID is Error."});
    const QJsonObject record = lastExported();
    EXPECT_EQ(record.value("unit_label").toString(), "U-0003");
    EXPECT_EQ(record.value("verdict").toString(), "failed");
    EXPECT_EQ(step(record, "identity").value("code").toString(), "identity.no-answer");
    EXPECT_EQ(step(record, "visual_test").value("outcome").toString(), "not run");
}

TEST_F(RecordedOnVirtualDisplay, ASerialNumberWithAZeroAndControlBytesIsKeptEscaped) {
    // "VD", a zero byte, CR, and ESC [ 3 1: a terminal's colour escape.
    start({"--serial-hex", "5644000D1B5B3331"});
    ASSERT_TRUE(window);
    child<QCheckBox>(QStringLiteral("Check_SN"))->setChecked(true);
    click("ScreenTest");
    ASSERT_EQ(shown.last(), "OK!") << shown.join(" | ").toStdString();
    const QString escaped = QStringLiteral("VD\\x00\\x0D\\x1B[31");
    const records::ProductionRecord& kept = window->recorder().lastRecord();
    EXPECT_EQ(kept.serialNumber, escaped);
    EXPECT_EQ(kept.serialReplyHex, "5644000D1B5B3331");
    EXPECT_EQ(kept.unitIdentity(), records::UnitIdentity::SerialNumber);
    EXPECT_EQ(window->recorder().store().last(1).front().serialNumber, escaped);

    const QDate today = QDate::currentDate();
    const QString csv = recordsFolder.filePath(QStringLiteral("day.csv"));
    const QString jsonl = recordsFolder.filePath(QStringLiteral("day.jsonl"));
    ASSERT_TRUE(window->recorder()
                    .store()
                    .exportRecords(dayOf(today), records::ExportFormat::Csv, csv)
                    .outcome.ok());
    ASSERT_TRUE(window->recorder()
                    .store()
                    .exportRecords(dayOf(today), records::ExportFormat::JsonLines, jsonl)
                    .outcome.ok());
    // JSON writes each backslash as two.
    const QString inJson = QString(escaped).replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    for (const auto& [file, written] : {std::pair{csv, escaped}, std::pair{jsonl, inJson}}) {
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains(written.toUtf8())) << bytes.toStdString();
        // Nothing below 0x20 but the line ends.
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << int(b);
        }
    }
}

TEST_F(RecordedOnVirtualDisplay, AFileSettingRecordHoldsTheFilesSha256) {
    const QString file = recordsFolder.filePath(QStringLiteral("shop.vfd"));
    device::BodyBytes body{};
    body[5] = 1;
    const std::string message = "SHOP 7";
    std::copy(message.begin(), message.end(), body.begin() + 6);
    ASSERT_EQ(file::writeSettingsFile(file.toStdString(), body), "");
    dialogs.files.push_back(file);
    click("Command2");
    child<QRadioButton>(QStringLiteral("Option_EPSON_File"))->click();
    click("ScreenTest");
    ASSERT_EQ(shown.last(), "OK!") << shown.join(" | ").toStdString();

    QProcess sha;
    sha.start(QStringLiteral("sha256sum"), {file});
    ASSERT_TRUE(sha.waitForFinished(10000));
    const QString expected = QString::fromLatin1(sha.readAllStandardOutput()).section(' ', 0, 0);
    ASSERT_EQ(expected.size(), 64);
    const QJsonObject record = lastExported();
    EXPECT_EQ(record.value("settings_file").toString(), file);
    EXPECT_EQ(record.value("settings_file_sha256").toString(), expected);
    // The file's 126 bytes are what went to the display last.
    EXPECT_EQ(step(record, "default_download").value("origin").toString(), file);
    EXPECT_EQ(step(record, "default_download").value("sha256").toString(), expected);
    EXPECT_EQ(step(record, "test_image").value("origin").toString(), "test image");
}

}  // namespace
}  // namespace vfd::testtool

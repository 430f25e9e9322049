// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder as the run's listener, with no window: what a run's report becomes in the
// station's records.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/firmware_responder.h"
#include "support/recording_operator.h"
#include "testtool/recorder.h"

namespace vfd::testtool {
namespace {

using records::ProductionRecord;
using testing::FakeClock;
using testing::FakePort;
using testing::FirmwareResponder;
using testing::RecordingOperator;

// Firmware options that differ from the defaults only in the serial number the simulated display
// answers with.
sim::FirmwareOptions answering(std::string serial) {
    sim::FirmwareOptions options;
    options.serial = std::move(serial);
    return options;
}

// A station without a window: a run on a scripted display, and its recorder.
struct Station {
    // Members are built in declaration order, so clock and port exist before display uses them,
    // and recorder is made from setup() before the body makes it the run's listener. open() must
    // succeed before any run begins.
    explicit Station(const QString& records, std::string serial = "VD000042")
        : display{port, clock, answering(std::move(serial))}, recorder{setup(records)} {
        test.setListener(&recorder);
        EXPECT_TRUE(recorder.open().outcome.ok());
    }
    // adapterSerial answers A1B2 for any port. Path, station and tool version are the fixed values
    // the tests read back.
    static RecorderSetup setup(const QString& records) {
        RecorderSetup s;
        s.recordsPath = records;
        s.station = QStringLiteral("station 3");
        s.toolVersion = QStringLiteral("9.9");
        s.adapterSerial = [](const QString&) { return QStringLiteral("A1B2"); };
        return s;
    }
    // begin() has to come before run(), so the run's reports reach a record already holding the
    // port, settings, unit label and operator. The settings file's hash "feed" is passed only when
    // a file is named; otherwise it is empty.
    ScreenRunEnd run(const ScreenRunChoice& choice, const QString& unit = {},
                     const QString& file = {}) {
        RunStart start{choice,
                       line.portLabel,
                       line.settingsText,
                       unit,
                       QStringLiteral("Ada"),
                       file,
                       file.isEmpty() ? QString() : QStringLiteral("feed")};
        recorder.begin(start);
        return test.run(line, choice);
    }
    // Reads the newest row back from the recorder's store, so the checks are on what was written,
    // not on memory alone.
    ProductionRecord kept() { return recorder.store().last(1).front(); }

    FakeClock clock;
    FakePort port{clock};
    RecordingOperator op;
    FirmwareResponder display;
    // The lookup never finds a device. The line is number 1, labelled com 1, at 9600,n,8,1.
    SerialLine line{port, clock,   link::PortLookup{"/p", [](const std::string&) { return false; }},
                    1,    "com 1", "9600,n,8,1",
                    {}};
    // The run's date source is fixed, so its stamped downloads are the same every time.
    ScreenRun test{op, [] { return device::Date{2026, 12, 6}; }};
    Recorder recorder;
};

// Hashes only the settings image's body, as the record does, first turning it into a QByteArray of
// the same length.
QString sha256Of(const device::ImageBytes& image) {
    const device::BodyBytes body = device::SettingsImage(image).body();
    return records::sha256Text(QByteArray(reinterpret_cast<const char*>(body.data()),
                                          static_cast<qsizetype>(body.size())));
}

TEST(Recorder, APassIsKeptWithWhoTestedWhatWentInAndWhatCameOut) {
    QTemporaryDir dir;
    Station s(dir.filePath(QStringLiteral("records.sqlite")));
    ScreenRunChoice choice;
    choice.sn = true;
    // The label "  U-7 " is kept trimmed to "U-7". A label makes it the unit's identity even
    // though a serial number was also read.
    ASSERT_EQ(s.run(choice, QStringLiteral("  U-7 ")), ScreenRunEnd::Passed);
    const ProductionRecord r = s.kept();
    EXPECT_EQ(r, s.recorder.lastRecord());
    EXPECT_EQ(r.station, "station 3");
    EXPECT_EQ(r.operatorName, "Ada");
    EXPECT_EQ(r.toolVersion, "9.9");
    EXPECT_FALSE(r.hostName.isEmpty());
    EXPECT_EQ(r.unitLabel, "U-7");
    EXPECT_EQ(r.unitIdentity(), records::UnitIdentity::Label);
    EXPECT_EQ(r.serialNumber, "VD000042");
    // The hex fields hold the reply bytes as they came. The two identity answers are joined by " |
    // " in text and by a space in hex.
    EXPECT_EQ(r.serialReplyHex, "5644303030303432");
    EXPECT_EQ(r.failedExchange, "");
    EXPECT_EQ(r.identityReply, "PID:3524 | PID:3524");
    EXPECT_EQ(r.identityReplyHex, "5049443A33353234 5049443A33353234");
    EXPECT_EQ(r.verdict, records::Verdict::Passed);
    EXPECT_EQ(r.failureCode, records::FailureCode::None);
    EXPECT_EQ(r.ending, "OK!");
    EXPECT_EQ(r.modelName, "Option_EPSON_QV310");
    EXPECT_EQ(r.port, "com 1");
    // Each download names its image and its hash; the steps that ran carry their times.
    EXPECT_EQ(r.step(Step::TestImage).imageOrigin, "test image");
    EXPECT_EQ(r.step(Step::TestImage).imageSha256, sha256Of(ScreenRun::testImage()));
    EXPECT_EQ(r.step(Step::DefaultDownload).imageOrigin, "model default");
    EXPECT_EQ(r.step(Step::DefaultDownload).imageSha256, sha256Of(ScreenRun::defaultImage(choice)));
    EXPECT_TRUE(r.step(Step::FactoryDownload).imageOrigin.isEmpty());
    EXPECT_EQ(r.step(Step::VisualTest).outcome, StepOutcome::NotJudged);
    // Even unjudged, the visual step lasts at least the all-on plus all-off screen times. A step
    // that never ran keeps startMs -1.
    EXPECT_GE(r.step(Step::VisualTest).durationMs, kAllOnMs + kAllOffMs);
    EXPECT_EQ(r.step(Step::FactoryDownload).startMs, -1);
    // The serial number's own message is not a detail of the step.
    EXPECT_TRUE(r.step(Step::SerialNumber).detail.isEmpty());
}

TEST(Recorder, BytesFromTheDisplayAreKeptSafelyAndAsHex) {
    QTemporaryDir dir;
    // The serial reply holds a NUL, a carriage return and an escape sequence. The string is built
    // with an explicit length of 7 so the NUL is not taken as its end, then "1" makes 8 bytes, 16
    // hex digits.
    Station s(dir.filePath(QStringLiteral("records.sqlite")), std::string("VD\0\r\x1b[3", 7) + "1");
    ScreenRunChoice choice;
    choice.sn = true;
    ASSERT_EQ(s.run(choice), ScreenRunEnd::Passed);
    const ProductionRecord r = s.kept();
    // Text fields write each control byte as \x and two upper-case hex digits; printable bytes
    // stay as they are.
    EXPECT_EQ(r.serialNumber, "VD\\x00\\x0D\\x1B[31");
    EXPECT_EQ(r.serialReply, "VD\\x00\\x0D\\x1B[31");
    EXPECT_EQ(r.serialReplyHex, "5644000D1B5B3331");
    // Without a unit label, the serial number is the unit's identity.
    EXPECT_EQ(r.unitIdentity(), records::UnitIdentity::SerialNumber);
}

TEST(Recorder, AFailureIsNamedByItsCodeAndATestWithoutIdentitySaysSo) {
    QTemporaryDir dir;
    Station s(dir.filePath(QStringLiteral("records.sqlite")));
    // Flips the low bit of byte 10 in each 127-byte reply, the read-back's length, so exactly
    // index 10 is recorded as mismatched.
    s.display.transformReplies([](std::vector<std::uint8_t>& reply) {
        if (reply.size() == 127) {
            reply[10] ^= 0x01;
        }
    });
    ASSERT_EQ(s.run(ScreenRunChoice{}), ScreenRunEnd::Mismatch);
    const ProductionRecord r = s.kept();
    EXPECT_EQ(r.verdict, records::Verdict::Failed);
    EXPECT_EQ(r.failureCode, records::FailureCode::ReadBackMismatch);
    EXPECT_EQ(r.step(Step::TestImage).outcome, StepOutcome::Failed);
    EXPECT_EQ(r.readBackMismatches, "10");
    // The read-back's own exchange, kept in the store for support: the request and the reply.
    EXPECT_TRUE(r.failedExchange.startsWith(QStringLiteral("open 9600,n,8,1; write 1B")))
        << r.failedExchange.toStdString();
    EXPECT_TRUE(r.failedExchange.contains(QStringLiteral("write 1B; write EE; read AA")))
        << r.failedExchange.toStdString();
    EXPECT_EQ(r.ending, "Error!");
    // With neither a serial number read nor a label, the record has no unit identity.
    EXPECT_EQ(r.unitIdentity(), records::UnitIdentity::None);
}

TEST(Recorder, AFileSettingsDownloadNamesTheFile) {
    QTemporaryDir dir;
    Station s(dir.filePath(QStringLiteral("records.sqlite")));
    ScreenRunChoice choice;
    choice.model = Model::EpsonFile;
    // A body of spaces with byte 5 set to 1 stands as the file's content.
    device::BodyBytes body{};
    body.fill(0x20);
    body[5] = 1;
    choice.fileImage = body;
    ASSERT_EQ(s.run(choice, {}, QStringLiteral("/line/shop.vfd")), ScreenRunEnd::Passed);
    const ProductionRecord r = s.kept();
    // As the system writes paths: \line\shop.vfd on Windows.
    const QString shown = QDir::toNativeSeparators(QStringLiteral("/line/shop.vfd"));
    EXPECT_EQ(r.settingsFile, shown);
    EXPECT_EQ(r.settingsFileSha256, "feed");
    EXPECT_EQ(r.step(Step::DefaultDownload).imageOrigin, shown);
    EXPECT_EQ(r.step(Step::DefaultDownload).imageSha256, sha256Of(ScreenRun::defaultImage(choice)));
}

TEST(Recorder, ARunCutShortByExitIsKeptWithTheStepItStoppedIn) {
    QTemporaryDir dir;
    Station s(dir.filePath(QStringLiteral("records.sqlite")));
    // The program ends during the all-dots-on screen.
    s.clock.after(1200, [&] { s.recorder.abandon(s.test.progress()); });
    s.run(ScreenRunChoice{});
    const std::vector<ProductionRecord> all = s.recorder.store().last(5);
    ASSERT_EQ(all.size(), 1u) << "the run's own end adds nothing once it was kept";
    const ProductionRecord& r = all.front();
    EXPECT_EQ(r.verdict, records::Verdict::EndedEarly);
    EXPECT_EQ(r.ending, "Exit pressed");
    EXPECT_EQ(r.failureCode, records::FailureCode::ExitPressed);
    EXPECT_EQ(r.step(Step::Identity).outcome, StepOutcome::Passed);
    EXPECT_EQ(r.step(Step::VisualTest).outcome, StepOutcome::EndedEarly);
    EXPECT_EQ(r.step(Step::VisualTest).code, records::FailureCode::ExitPressed);
}

TEST(Recorder, TheOperatorIsKeptForTheStationsNextStart) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.sqlite"));
    {
        // The inner scope destroys this recorder before the next one opens the same file, so the
        // remembered operator can only come from the file.
        Recorder recorder(Station::setup(file));
        ASSERT_TRUE(recorder.open().outcome.ok());
        EXPECT_TRUE(recorder.rememberedOperator().isEmpty());
        recorder.rememberOperator(QStringLiteral("Grace"));
    }
    Recorder again(Station::setup(file));
    ASSERT_TRUE(again.open().outcome.ok());
    EXPECT_EQ(again.rememberedOperator(), "Grace");
}

TEST(Recorder, AUnitThatPassedBeforeIsPointedOut) {
    QTemporaryDir dir;
    Station s(dir.filePath(QStringLiteral("records.sqlite")));
    QStringList told;
    // The callback fires when a serial number has passed before, once for the second run and not
    // for the first.
    s.recorder.onPassedBefore = [&](const QString& line) { told << line; };
    ScreenRunChoice choice;
    choice.sn = true;
    ASSERT_EQ(s.run(choice), ScreenRunEnd::Passed);
    EXPECT_TRUE(told.isEmpty());
    ASSERT_EQ(s.run(choice), ScreenRunEnd::Passed);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(QStringLiteral("VD000042 passed before, ")));
    // The same unit twice: one unit, one retest, today and since the start.
    for (const records::YieldFigures& f :
         {s.recorder.figuresToday(), s.recorder.figuresSinceStart()}) {
        EXPECT_EQ(f.tests, 2);
        EXPECT_EQ(f.units, 1);
        EXPECT_EQ(f.retests, 1);
        EXPECT_EQ(f.firstPassed, 1);
    }
    // A station started again counts today's tests from its records once, and its own from
    // nothing.
    Recorder again(Station::setup(dir.filePath(QStringLiteral("records.sqlite"))));
    ASSERT_TRUE(again.open().outcome.ok());
    EXPECT_EQ(again.figuresToday().tests, 2);
    EXPECT_EQ(again.figuresSinceStart().tests, 0);
}

}  // namespace
}  // namespace vfd::testtool

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "device/protocol.h"
#include "support/devices.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/firmware_responder.h"
#include "support/recording_operator.h"
#include "testtool/production_run/screen_run.h"

namespace vfd::testtool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeClock;
using testing::FakePort;
using testing::FirmwareResponder;
using testing::RecordingOperator;

// The fixed day the run's date source returns; downloadOf stamps it into each expected download so
// written bytes compare exactly.
constexpr device::Date kDay{2026, 12, 6};

Bytes text(std::string_view t) {
    return {t.begin(), t.end()};
}
Bytes repeat(std::uint8_t b, int n) {
    return Bytes(static_cast<std::size_t>(n), b);
}
// The left side is taken by value and appended to, so a + b + c builds an expected stream left to
// right without changing any operand.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// One settings download as written: 1B EF, the date stamp, AA, then the image without its first
// byte. A 127-byte image adds 126 bytes after AA.
Bytes downloadOf(const device::ImageBytes& image) {
    const auto stamp = device::dateStamp(kDay);
    return Bytes{0x1B, 0xEF} + Bytes(stamp.begin(), stamp.end()) + Bytes{0xAA} +
           Bytes(image.begin() + 1, image.end());
}
const Bytes kReset = {0x1B, 0x40};
// Only what is written to the display is compared, so the identity step's bytes include no answer.
const Bytes kIdentityPass = Bytes{0x1D, 0x49, 0x02} + Bytes{0x1D, 0x49, 0x02} + kReset +
                            Bytes{0x1F, 0x24, 0x01, 0x02} + text("            PID:3524") + kReset;
// Two screens, each a reset followed by 40 fill bytes: 0xDB for the first, spaces for the second.
const Bytes kEscPosVisual = kReset + repeat(0xDB, 40) + kReset + repeat(0x20, 40);
// One line command: three bytes naming the line, 20 fill bytes, then a carriage return. The visual
// test writes both lines per screen, first with 0xDB, then with spaces.
Bytes cd5220Line(std::uint8_t which, std::uint8_t fill) {
    return Bytes{0x1B, 0x51, which} + repeat(fill, 20) + Bytes{0x0D};
}
const Bytes kCd5220Visual = cd5220Line(0x41, 0xDB) + cd5220Line(0x42, 0xDB) +
                            cd5220Line(0x41, 0x20) + cd5220Line(0x42, 0x20);

// A screen test against the virtual display's firmware on a scripted port.
struct ScreenRig {
    FakeClock clock;
    FakePort port{clock};
    RecordingOperator op;
    FirmwareResponder display{port, clock};
    SerialLine line{
        port, clock,   link::PortLookup{"/ports", [](const std::string&) { return false; }},
        2,    "com 2", "9600,n,8,1",
        {}};
    ScreenRun test{op, [] { return kDay; }};
    ScreenRunEnd go(const ScreenRunChoice& choice) { return test.run(line, choice); }
};

TEST(ScreenRun, StartUpChoiceRunsIdentityVisualTestImageAndDefaults) {
    ScreenRig r;
    ScreenRunChoice choice;  // QV310, only PID ticked: the window's start-up state
    EXPECT_EQ(r.go(choice), ScreenRunEnd::Passed);

    const device::ImageBytes defaults = ScreenRun::defaultImage(choice);
    // Bytes 7 to 26 hold the first 20-character message. Byte 6 is the value the model table calls
    // command, 1 here.
    EXPECT_EQ(Bytes(defaults.begin() + 7, defaults.begin() + 27), text("*VFD DISPLAY QV310 *"));
    EXPECT_EQ(defaults[6], 1);
    // The expected stream in order: identity, visual test, test image download, 1B EE, default
    // download. The start-up choice runs no factory download.
    const Bytes expected = kIdentityPass + kEscPosVisual + downloadOf(ScreenRun::testImage()) +
                           Bytes{0x1B, 0xEE} + downloadOf(defaults);
    EXPECT_EQ(r.port.writtenData(), expected);
    EXPECT_EQ(r.op.shown, std::vector<std::string>{"OK!"});
    EXPECT_TRUE(r.op.messages.empty());
    EXPECT_EQ(r.port.openedName(), testing::deviceOf(2));
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_FALSE(r.test.busy());
    // The display ends with the model's defaults stored.
    EXPECT_EQ(r.display.firmware().settings()[5], 1);
    EXPECT_EQ(r.display.firmware().settings()[6], '*');
}

TEST(ScreenRun, TheTestImageIsTheKnownPattern) {
    const device::ImageBytes t = ScreenRun::testImage();
    // Byte 0 is 0, bytes 4 and 6 are 1, two messages padded with spaces to 20 and 40 bytes, then
    // 60 zeros: 127 bytes in all.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4], 1);
    EXPECT_EQ(t[6], 1);
    EXPECT_EQ(Bytes(t.begin() + 7, t.begin() + 27), text("***ABCD***") + repeat(' ', 10));
    EXPECT_EQ(Bytes(t.begin() + 27, t.begin() + 67), text("**ABCD**") + repeat(' ', 32));
    EXPECT_EQ(Bytes(t.begin() + 67, t.end()), repeat(0, 60));
}

TEST(ScreenRun, RussianCd5220ModelLoadsFactorySettingsAndUsesLineCommands) {
    ScreenRig r;
    ScreenRunChoice choice;
    choice.model = Model::Cd5220Nr400Cd5220Russia;
    choice.pid = false;       // as the option leaves the boxes: only Default ticked...
    choice.defaults = false;  // ...and the factory download runs even without it
    // For this model the factory image is downloaded first even with Default unticked, and the
    // visual test writes line commands. The operator is told to restart before the final OK!.
    EXPECT_EQ(r.go(choice), ScreenRunEnd::Passed);

    const device::ImageBytes factory = ScreenRun::factoryImage(choice);
    const device::ImageBytes defaults = ScreenRun::defaultImage(choice);
    EXPECT_EQ(factory[6], 7);
    EXPECT_EQ(Bytes(factory.begin() + 7, factory.begin() + 27), text("*VFD DISPLAY NR-400*"));
    EXPECT_EQ(defaults[6], 7);
    EXPECT_EQ(defaults[4], 12);
    EXPECT_EQ(Bytes(defaults.begin() + 7, defaults.begin() + 27), text("*VFD DISPLAY NR-400*"));
    const Bytes expected = downloadOf(factory) + kCd5220Visual +
                           downloadOf(ScreenRun::testImage()) + Bytes{0x1B, 0xEE} +
                           downloadOf(defaults);
    EXPECT_EQ(r.port.writtenData(), expected);
    EXPECT_EQ(r.op.shown, (std::vector<std::string>{"Download O.K ! Please restart VFD!", "OK!"}));
}

// Each row gives the first message and bytes 4 and 6 of one model's default image. All rows share
// the second message in bytes 27 to 59 and end in 67 zeros.
TEST(ScreenRun, DefaultImagesFollowTheModelTable) {
    struct Case {
        Model model;
        const char* message1;
        std::uint8_t charSet;
        std::uint8_t command;
    };
    const Case cases[] = {
        {Model::EpsonQv310, "*VFD DISPLAY QV310 *", 0, 1},
        {Model::EpsonQv330, "*VFD DISPLAY QV330 *", 0, 1},
        {Model::EpsonVfd, "*** VFD DISPLAY  ***", 0, 1},
        {Model::EpsonNr400, "*VFD DISPLAY NR-400*", 0, 1},
        {Model::EpsonZtk900, "VFD DISPLAY ZTK-900 ", 0, 1},
        {Model::EpsonQv310v68ac, "*** VFD DISPLAY  ***", 0, 7},
        {Model::EpsonNr400Cd5220Russia, "*VFD DISPLAY NR-400*", 12, 7},
        {Model::Cd5220Qv310v68ac, "*** VFD DISPLAY  ***", 0, 7},
        {Model::Cd5220Nr400Cd5220Russia, "*VFD DISPLAY NR-400*", 12, 7},
    };
    for (const auto& c : cases) {
        ScreenRunChoice choice;
        choice.model = c.model;
        const device::ImageBytes d = ScreenRun::defaultImage(choice);
        EXPECT_EQ(Bytes(d.begin() + 7, d.begin() + 27), text(c.message1)) << c.message1;
        EXPECT_EQ(d[4], c.charSet) << c.message1;
        EXPECT_EQ(d[6], c.command) << c.message1;
        EXPECT_EQ(Bytes(d.begin() + 27, d.begin() + 60), text("**HAVE A NICE DAY AND THANK YOU**"));
        EXPECT_EQ(Bytes(d.begin() + 60, d.end()), repeat(0, 67));
    }
    // A file option sends the file as it is.
    ScreenRunChoice file;
    file.model = Model::Cd5220File;
    device::BodyBytes body{};
    body.fill(0x33);
    file.fileImage = body;
    const device::ImageBytes f = ScreenRun::defaultImage(file);
    // A file option's image is the file's body after one leading byte, so all 126 bytes past index
    // 0 are the file's.
    EXPECT_EQ(Bytes(f.begin() + 1, f.end()), repeat(0x33, 126));
    // With Default ticked the CD5220 file option's factory image asks for the line commands.
    file.defaults = true;
    EXPECT_EQ(ScreenRun::factoryImage(file)[6], 7);
    file.model = Model::EpsonFile;
    EXPECT_EQ(ScreenRun::factoryImage(file)[6], 1);
}

// Without a file the run stops before opening the port and shows nothing.
TEST(ScreenRun, AFileOptionWithoutAFileEndsAtOnce) {
    ScreenRig r;
    ScreenRunChoice choice;
    choice.model = Model::EpsonFile;
    EXPECT_EQ(r.go(choice), ScreenRunEnd::NoFile);
    EXPECT_EQ(r.port.openCount(), 0);
    EXPECT_TRUE(r.op.shown.empty());
    EXPECT_TRUE(r.op.messages.empty());
    EXPECT_FALSE(r.test.busy());
}

TEST(ScreenRun, AFileOptionWithDefaultTickedDownloadsFactoryThenTheFile) {
    ScreenRig r;
    ScreenRunChoice choice;
    choice.model = Model::EpsonFile;
    choice.pid = false;
    choice.defaults = true;
    device::BodyBytes body{};
    // The body is indexed as the firmware's settings are, so the 'F' at body[6] should end at
    // settings[6] once the file is stored last.
    body[5] = 1;
    body[6] = 'F';
    choice.fileImage = body;
    EXPECT_EQ(r.go(choice), ScreenRunEnd::Passed);
    EXPECT_EQ(r.op.shown, (std::vector<std::string>{"Download O.K ! Please restart VFD!", "OK!"}));
    EXPECT_EQ(r.display.firmware().settings()[6], 'F');
}

TEST(ScreenRun, ABadMarkerStopsBeforeTheDefaultDownload) {
    ScreenRig r;
    // Only the read-back is 127 bytes long, so only its first byte is replaced, which the run
    // reports as a bad check bit.
    r.display.transformReplies([](Bytes& reply) {
        if (reply.size() == 127) {
            reply[0] = 0xAB;
        }
    });
    EXPECT_EQ(r.go(ScreenRunChoice{}), ScreenRunEnd::ReadBackFailed);
    // In the verdict window, where the operator looks, not in a message box.
    EXPECT_EQ(r.op.shown, std::vector<std::string>{"Receive Check bit Error !!"});
    EXPECT_EQ(r.op.greens, std::vector<bool>{false});
    EXPECT_TRUE(r.op.messages.empty());
    // The test image is the last thing the display stored.
    EXPECT_EQ(r.display.firmware().settings()[6], '*');
    EXPECT_EQ(r.display.firmware().settings()[7], '*');
    EXPECT_EQ(r.display.firmware().settings()[9], 'A');
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_FALSE(r.test.busy());
}

// Only read-back indexes 1 to 69 are compared. Flipping index 70 or 126 still passes; flipping 1
// or 69 is a mismatch.
TEST(ScreenRun, OnlyIndexesOneTo69AreCompared) {
    struct Case {
        int index;
        ScreenRunEnd end;
        const char* verdict;
    };
    for (const Case c :
         {Case{70, ScreenRunEnd::Passed, "OK!"}, Case{126, ScreenRunEnd::Passed, "OK!"},
          Case{69, ScreenRunEnd::Mismatch, "Error!"}, Case{1, ScreenRunEnd::Mismatch, "Error!"}}) {
        ScreenRig r;
        r.display.transformReplies([index = c.index](Bytes& reply) {
            if (reply.size() == 127) {
                reply[static_cast<std::size_t>(index)] ^= 0x01;
            }
        });
        EXPECT_EQ(r.go(ScreenRunChoice{}), c.end) << c.index;
        EXPECT_EQ(r.op.shown, std::vector<std::string>{c.verdict}) << c.index;
        // The default download happens before the verdict either way.
        EXPECT_EQ(r.display.firmware().settings()[6], '*') << c.index;
    }
}

// A read-back cut to 90 bytes is reported with the count received and the count expected.
TEST(ScreenRun, AShortReadBackIsToldWithTheCount) {
    ScreenRig r;
    r.display.transformReplies([](Bytes& reply) {
        if (reply.size() == 127) {
            reply.resize(90);
        }
    });
    EXPECT_EQ(r.go(ScreenRunChoice{}), ScreenRunEnd::ReadBackFailed);
    EXPECT_EQ(r.op.shown,
              std::vector<std::string>{
                  "The display answered only 90 of 127 bytes when the test image was read back."});
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_FALSE(r.test.busy());
}

// An empty read-back is reported by the port's label, com 2 here.
TEST(ScreenRun, NoReadBackNamesThePortEntry) {
    ScreenRig r;
    r.display.transformReplies([](Bytes& reply) {
        if (reply.size() == 127) {
            reply.clear();
        }
    });
    EXPECT_EQ(r.go(ScreenRunChoice{}), ScreenRunEnd::ReadBackFailed);
    EXPECT_EQ(r.op.shown, std::vector<std::string>{"com 2 can't be open !!"});
}

// A screen test on com 1 against a display with faults switched on.
struct FaultyRig {
    explicit FaultyRig(const sim::Faults& faults) : display{port, clock, withFaults(faults)} {}
    static sim::FirmwareOptions withFaults(const sim::Faults& faults) {
        sim::FirmwareOptions options;
        options.faults = faults;
        return options;
    }
    FakeClock clock;
    FakePort port{clock};
    RecordingOperator op;
    FirmwareResponder display;
    SerialLine line{port, clock,   link::PortLookup{"/p", [](const std::string&) { return false; }},
                    1,    "com 1", "9600,n,8,1",
                    {}};
    ScreenRun test{op, [] { return kDay; }};
};

// Each fault ends a different step. Every case must close the port, leave the tool ready, and show
// exactly one message on the verdict window and none in a message box.
TEST(ScreenRun, FailedStepsEndTheRunWithThePortClosedAndTheToolReady) {
    struct Case {
        const char* what;
        sim::Faults faults;
        ScreenRunChoice choice;
        ScreenRunEnd end;
    };
    ScreenRunChoice withSn;
    withSn.sn = true;
    ScreenRunChoice russia;
    russia.model = Model::Cd5220Nr400Cd5220Russia;
    russia.pid = false;
    // A wrong check byte ends this model's run at its factory download, because that is its first
    // download.
    const Case cases[] = {
        {"no reply at all", {.noReply = true}, {}, ScreenRunEnd::IdentityFailed},
        {"no serial number", {.noSerial = true}, withSn, ScreenRunEnd::NoSerialNumber},
        {"wrong check byte", {.wrongCheck = true}, russia, ScreenRunEnd::FactoryDownloadFailed},
        {"hang-up in the visual test", {.hangUpAfter = 40}, {}, ScreenRunEnd::VisualTestFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyRig r(c.faults);
        EXPECT_EQ(r.test.run(r.line, c.choice), c.end);
        EXPECT_FALSE(r.port.isOpen());
        EXPECT_FALSE(r.test.busy());
        EXPECT_EQ(r.op.shown.size(), 1u);
        EXPECT_TRUE(r.op.messages.empty());
    }
}

// Keeps each report with how many messages the operator had seen when it came.
struct ReportKeeper : RunListener {
    explicit ReportKeeper(const RecordingOperator& op) : op_(op) {}
    void serialNumberRead(const std::string& number) override { numbers.push_back(number); }
    void concluded(const RunReport& report) override {
        reports.push_back(report);
        // The count is taken before concluded() returns, so the verdict shown after it is not
        // included.
        seenBefore.push_back(op_.shown.size() + op_.messages.size());
    }
    const RecordingOperator& op_;
    std::vector<std::string> numbers;
    std::vector<RunReport> reports;
    std::vector<std::size_t> seenBefore;
};

TEST(ScreenRun, EveryRunIsReportedOnceBeforeItsVerdictIsShown) {
    using S = StepOutcome;
    using C = FailureCode;
    struct Case {
        const char* what;
        sim::Faults faults;
        bool sn;
        ScreenRunEnd end;
        std::array<StepOutcome, records::kStepCount> steps;  // factory, PID, SN, visual, image,
                                                             // defaults
        FailureCode code;
        std::string told;
    };
    const Case cases[] = {
        {"a pass",
         {},
         true,
         ScreenRunEnd::Passed,
         {S::NotRun, S::Passed, S::Passed, S::NotJudged, S::Passed, S::Passed},
         C::None,
         "OK!"},
        {"a wrong identity",
         {.noReply = true},
         false,
         ScreenRunEnd::IdentityFailed,
         {S::NotRun, S::Failed, S::NotRun, S::NotRun, S::NotRun, S::NotRun},
         C::IdentityNoAnswer,
         "VFD PID is Error."},
        {"no serial number",
         {.noSerial = true},
         true,
         ScreenRunEnd::NoSerialNumber,
         {S::NotRun, S::Passed, S::Failed, S::NotRun, S::NotRun, S::NotRun},
         C::SerialNoAnswer,
         "NO S/N"},
        {"a lost line",
         {.hangUpAfter = 40},
         false,
         ScreenRunEnd::VisualTestFailed,
         {S::NotRun, S::Passed, S::NotRun, S::EndedEarly, S::NotRun, S::NotRun},
         C::LineLost,
         "Test not finished!"},
        {"a bad marker",
         {.badMarker = true},
         false,
         ScreenRunEnd::ReadBackFailed,
         {S::NotRun, S::Passed, S::NotRun, S::NotJudged, S::Failed, S::NotRun},
         C::ReadBackMarker,
         "Receive Check bit Error !!"},
        {"a wrong check byte",
         {.wrongCheck = true},
         false,
         ScreenRunEnd::TestImageFailed,
         {S::NotRun, S::Passed, S::NotRun, S::NotJudged, S::Failed, S::NotRun},
         C::DownloadCheckByte,
         "IRC check error ! Please retry again !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyRig r(c.faults);
        ReportKeeper keeper(r.op);
        r.test.setListener(&keeper);
        ScreenRunChoice choice;
        choice.sn = c.sn;
        EXPECT_EQ(r.test.run(r.line, choice), c.end);
        ASSERT_EQ(keeper.reports.size(), 1u);
        const RunReport& report = keeper.reports.front();
        EXPECT_EQ(report.end, c.end);
        std::array<StepOutcome, records::kStepCount> outcomes{};
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            outcomes[i] = report.steps[i].outcome;
            // A step that ran has a start and a duration; one that did not has neither.
            EXPECT_EQ(report.steps[i].startMs >= 0, outcomes[i] != S::NotRun) << i;
            EXPECT_EQ(report.steps[i].durationMs >= 0, outcomes[i] != S::NotRun) << i;
        }
        EXPECT_EQ(outcomes, c.steps);
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.told.text, c.told);
        EXPECT_EQ(report.device, testing::deviceOf(1));
        // Only the serial number's own message came before the verdict.
        EXPECT_EQ(keeper.seenBefore.front(),
                  c.sn && c.end != ScreenRunEnd::NoSerialNumber ? 1u : 0u);
        // Green behind the pass alone.
        ASSERT_FALSE(r.op.greens.empty());
        EXPECT_EQ(r.op.greens.back(), c.end == ScreenRunEnd::Passed);
        if (c.end == ScreenRunEnd::Passed) {
            EXPECT_EQ(keeper.numbers, std::vector<std::string>{report.serialNumber});
            EXPECT_EQ(report.serialNumber.size(), 8u);
            ASSERT_TRUE(report.serialAnswer.has_value());
            EXPECT_EQ(*report.serialAnswer,
                      Bytes(report.serialNumber.begin(), report.serialNumber.end()));
            EXPECT_EQ(report.identityAnswers,
                      (std::vector<Bytes>{text("PID:3524"), text("PID:3524")}));
        }
    }
}

TEST(ScreenRun, AFailedRunKeepsTheExchangeOfItsFailingStepAndAPassKeepsNone) {
    {
        // A wrong identity answer: the kept exchange starts at the port's opening and includes the
        // display's reply bytes in hex.
        FaultyRig r({.pid = "PID:9999"});
        ReportKeeper keeper(r.op);
        r.test.setListener(&keeper);
        EXPECT_EQ(r.test.run(r.line, ScreenRunChoice{}), ScreenRunEnd::IdentityFailed);
        ASSERT_EQ(keeper.reports.size(), 1u);
        const std::string& kept = keeper.reports.front().failedExchange;
        EXPECT_TRUE(kept.starts_with("open 9600,n,8,1; write 1D")) << kept;
        EXPECT_NE(kept.find("; read 50 49 44 3A 39 39 39 39"), std::string::npos) << kept;
    }
    {
        // The read-back failed: what the identity step said is not in it, only the image's.
        FaultyRig r({.badMarker = true});
        ReportKeeper keeper(r.op);
        r.test.setListener(&keeper);
        EXPECT_EQ(r.test.run(r.line, ScreenRunChoice{}), ScreenRunEnd::ReadBackFailed);
        const std::string& kept = keeper.reports.front().failedExchange;
        EXPECT_EQ(kept.find("50 49 44"), std::string::npos) << kept;
        EXPECT_NE(kept.find("write 1B; write EE; read 55"), std::string::npos) << kept;
    }
    // A pass keeps an empty exchange.
    FaultyRig r({});
    ReportKeeper keeper(r.op);
    r.test.setListener(&keeper);
    EXPECT_EQ(r.test.run(r.line, ScreenRunChoice{}), ScreenRunEnd::Passed);
    EXPECT_EQ(keeper.reports.front().failedExchange, "");
}

TEST(ScreenRun, TheReportSaysWhatWasSentTimedOnTheRunsClock) {
    ScreenRig r;
    ReportKeeper keeper(r.op);
    r.test.setListener(&keeper);
    ScreenRunChoice choice;
    choice.model = Model::Cd5220File;
    choice.defaults = true;
    device::BodyBytes body{};
    body.fill(0x21);
    choice.fileImage = body;
    // Flips the low bit of bytes 8 and 12 of the read-back; both are reported, in rising order.
    r.display.transformReplies([](Bytes& reply) {
        if (reply.size() == 127) {
            reply[8] ^= 0x01;
            reply[12] ^= 0x01;
        }
    });
    EXPECT_EQ(r.go(choice), ScreenRunEnd::Mismatch);
    ASSERT_EQ(keeper.reports.size(), 1u);
    const RunReport& report = keeper.reports.front();
    const auto image = [](const device::ImageBytes& i) { return device::SettingsImage(i).body(); };
    EXPECT_EQ(report.step(Step::FactoryDownload).origin, ImageOrigin::FactorySettings);
    EXPECT_EQ(report.step(Step::FactoryDownload).image, image(ScreenRun::factoryImage(choice)));
    EXPECT_EQ(report.step(Step::TestImage).origin, ImageOrigin::TestImage);
    EXPECT_EQ(report.step(Step::TestImage).image, image(ScreenRun::testImage()));
    EXPECT_EQ(report.step(Step::DefaultDownload).origin, ImageOrigin::SettingsFile);
    EXPECT_EQ(report.step(Step::DefaultDownload).image, body);
    // Identity sends no image, so its origin stays empty.
    EXPECT_FALSE(report.step(Step::Identity).origin.has_value());
    EXPECT_EQ(report.mismatches, (std::vector<int>{8, 12}));
    EXPECT_EQ(report.step(Step::TestImage).code, FailureCode::ReadBackMismatch);
    EXPECT_EQ(report.code, FailureCode::ReadBackMismatch);
    // Steps follow one another on the run's clock; the unjudged screens take their 2.5 s.
    const StepReport& visual = report.step(Step::VisualTest);
    EXPECT_GE(visual.durationMs, kAllOnMs + kAllOffMs);
    // All times come from the fake clock, so the test image step can start no earlier than the
    // visual step's end.
    EXPECT_GE(report.step(Step::TestImage).startMs, visual.startMs + visual.durationMs);
    EXPECT_GE(report.step(Step::DefaultDownload).startMs, report.step(Step::TestImage).startMs);
}

TEST(ScreenRun, AJudgedVisualTestWaitsForTheOperatorAndAFailEndsIt) {
    struct Case {
        const char* what;
        std::deque<Judgement> answers;
        ScreenRunEnd end;
        StepOutcome visual;
        FailureCode code;
        std::vector<std::string> asked;
    };
    const std::string on(kAllOnQuestion);
    const std::string off(kAllOffQuestion);
    const Case cases[] = {
        {"both pass",
         {Judgement::Pass, Judgement::Pass},
         ScreenRunEnd::Passed,
         StepOutcome::Passed,
         FailureCode::None,
         {on, off}},
        {"dead dots",
         {Judgement::Fail},
         ScreenRunEnd::VisualJudgedFailed,
         StepOutcome::Failed,
         FailureCode::VisualAllOn,
         {on}},
        {"dots that stay lit",
         {Judgement::Pass, Judgement::Fail},
         ScreenRunEnd::VisualJudgedFailed,
         StepOutcome::Failed,
         FailureCode::VisualAllOff,
         {on, off}},
    };
    // The operator's answers are used in turn. A Fail on the first question ends the run before
    // the second is asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRig r;
        ReportKeeper keeper(r.op);
        r.test.setListener(&keeper);
        r.op.answers = c.answers;
        ScreenRunChoice choice;
        choice.visual = true;
        EXPECT_EQ(r.go(choice), c.end);
        EXPECT_EQ(r.op.asked, c.asked);
        ASSERT_EQ(keeper.reports.size(), 1u);
        const RunReport& report = keeper.reports.front();
        EXPECT_EQ(report.step(Step::VisualTest).outcome, c.visual);
        EXPECT_EQ(report.step(Step::VisualTest).code, c.code);
        EXPECT_FALSE(r.port.isOpen());
        if (c.end == ScreenRunEnd::Passed) {
            EXPECT_EQ(r.op.shown, std::vector<std::string>{"OK!"});
            continue;
        }
        // A fail ends the run there: "Error!" in red, nothing more downloaded.
        EXPECT_EQ(r.op.shown, std::vector<std::string>{"Error!"});
        EXPECT_EQ(r.op.greens, std::vector<bool>{false});
        EXPECT_EQ(report.step(Step::TestImage).outcome, StepOutcome::NotRun);
        EXPECT_EQ(report.step(Step::DefaultDownload).outcome, StepOutcome::NotRun);
        const Bytes written = r.port.writtenData();
        const Bytes download = {0x1B, 0xEF};
        // No 1B EF download command appears anywhere in what was written after a failed judgement.
        EXPECT_EQ(std::search(written.begin(), written.end(), download.begin(), download.end()),
                  written.end());
    }
}

TEST(ScreenRun, ASecondStartDuringARunChangesNothing) {
    ScreenRig r;
    ScreenRunEnd second = ScreenRunEnd::Passed;
    std::size_t writtenBefore = 0;
    std::size_t writtenAfter = 0;
    // During the all-dots-on pause the operator presses Start again.
    r.clock.after(1200, [&] {
        writtenBefore = r.port.writtenData().size();
        second = r.test.run(r.line, ScreenRunChoice{});
        writtenAfter = r.port.writtenData().size();
    });
    EXPECT_EQ(r.go(ScreenRunChoice{}), ScreenRunEnd::Passed);
    EXPECT_EQ(second, ScreenRunEnd::AlreadyRunning);
    EXPECT_GT(writtenBefore, 0u);
    EXPECT_EQ(writtenAfter, writtenBefore);
    EXPECT_EQ(r.op.shown, std::vector<std::string>{"OK!"});
}

}  // namespace
}  // namespace vfd::testtool

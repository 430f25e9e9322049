// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/production_run/screen_run.h"

#include <algorithm>
#include <string_view>

#include "device/protocol.h"
#include "link/exchanges.h"
#include "link/transfer.h"
#include "testtool/identity.h"
#include "testtool/image_download.h"
#include "ui/operator_texts.h"

namespace vfd::testtool {

namespace {

using namespace device::image_index;
using device::Emulation;
using link::LineStatus;

// The read-back check compares these bytes at the compare indexes, so changing either message
// changes what the read-back expects to find.
constexpr std::string_view kTestMessage1 = "***ABCD***";
constexpr std::string_view kTestMessage2 = "**ABCD**";
// Fill bytes for the visual test: every character cell is written with kAllOn for the lit screen,
// and then with kAllOff for the dark one.
constexpr std::uint8_t kAllOn = 0xDB;
constexpr std::uint8_t kAllOff = 0x20;

// The width is the text's own byte count, so putText writes exactly the text and no padding; the
// test image instead uses the fixed message lengths.
int widthOf(std::string_view text) {
    return static_cast<int>(text.size());
}

// Clears the busy flag on every way out of a run.
class BusyFlag {
public:
    // Setting the flag in the constructor and clearing it in the destructor means every return out
    // of run() after the guard leaves busy_ false. Copying is deleted so that no second object can
    // clear the flag while the run still goes on.
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

// The model's option decides: Never gives false, Always gives true, and WhenDefaultTicked follows
// the operator's defaults tick. The final false covers a value outside the three cases.
bool factoryDownloadRuns(const ScreenRunChoice& c) {
    switch (modelOption(c.model).factory) {
        case FactoryDownload::Never:
            return false;
        case FactoryDownload::WhenDefaultTicked:
            return c.defaults;
        case FactoryDownload::Always:
            return true;
    }
    return false;
}

ScreenRun::ScreenRun(Operator& op, std::function<device::Date()> today)
    : op_(op), today_(std::move(today)) {}

// A fresh image takes the option's factory first line and the default second message, each written
// at its own length. The emulation is the option's command set only when the factory download
// actually runs in this choice.
device::ImageBytes ScreenRun::factoryImage(const ScreenRunChoice& c) {
    const ModelOption& option = modelOption(c.model);
    device::SettingsImage image;
    // A factory image asks for the option's own command set only where the run sends it.
    image.setEmulation(factoryDownloadRuns(c) ? option.commands : Emulation::Epson);
    image.putText(kMessage1, option.factoryLine1, widthOf(option.factoryLine1));
    image.putText(kMessage2, device::kDefaultMessage2, widthOf(device::kDefaultMessage2));
    return image.bytes();
}

// The test image is the same for every model: France character set, Epson emulation, and the two
// test messages at the full message lengths. readBack compares the device's answer against these
// very bytes.
device::ImageBytes ScreenRun::testImage() {
    device::SettingsImage image;
    image.setCharacterSet(device::CharacterSet::France);
    image.setEmulation(Emulation::Epson);
    image.putText(kMessage1, kTestMessage1, device::kMessage1Length);
    image.putText(kMessage2, kTestMessage2, device::kMessage2Length);
    return image.bytes();
}

device::ImageBytes ScreenRun::defaultImage(const ScreenRunChoice& c) {
    const ModelOption& option = modelOption(c.model);
    device::SettingsImage image;
    image.setEmulation(option.defaultCommands);
    image.setCharacterSet(option.defaultCharSet);
    if (!option.defaultLine1.empty()) {
        image.putText(kMessage1, option.defaultLine1, device::kMessage1Length);
    }
    image.putText(kMessage2, device::kDefaultMessage2, widthOf(device::kDefaultMessage2));
    if (option.usesFile && c.fileImage) {
        image.setBody(*c.fileImage);
    }
    return image.bytes();
}

// The busy check comes before BusyFlag, so a call made from window events during a run returns at
// once. It leaves the report and the flag of the run in progress untouched.
ScreenRunEnd ScreenRun::run(SerialLine& line, const ScreenRunChoice& choice) {
    if (busy_) {
        return ScreenRunEnd::AlreadyRunning;
    }
    BusyFlag busy(busy_);
    report_ = RunReport{};
    // The clock is kept for beginStep and stepEnded, which time every step in milliseconds from
    // runStart_.
    clock_ = &line.clock;
    runStart_ = line.clock.tickCount();
    stepStart_ = runStart_;
    // Setting current_ before any step begins keeps report_.step(current_) pointing at a valid
    // step from the start.
    current_ = Step::FactoryDownload;
    // Every step's exchange is kept until the next step begins, for the record of a failure.
    link::ExchangeCapture exchange(kFailedExchangeBytes);
    // Every byte to and from the port goes through the tracing port into the capture. The steps
    // run on tracedLine so that the capture sees all of them.
    link::TracingPort traced(line.port, exchange);
    SerialLine tracedLine{traced,         line.clock,        line.lookup, line.portNumber,
                          line.portLabel, line.settingsText, line.chosen, line.typed};
    // exchange_ points at a local that dies when run() returns. It is reset to nullptr first, so
    // nothing reached after the run touches a capture that is gone.
    exchange_ = &exchange;
    const ScreenRunEnd end = steps(tracedLine, choice);
    exchange_ = nullptr;
    // tracedLine began as a copy of the caller's choice. Copying it back hands the port resolved
    // inside steps() to the caller's line.
    line.chosen = tracedLine.chosen;
    // Whatever happened, the next display starts from a closed port.
    line.port.close();
    return end;
}

// Clearing the capture at each step means that failedExchange holds only the bytes of the step
// that ended the run.
void ScreenRun::beginStep(Step step) {
    current_ = step;
    if (exchange_ != nullptr) {
        exchange_->clear();
    }
    stepStart_ = clock_->tickCount();
    report_.step(step).startMs = link::ticksBetween(runStart_, stepStart_);
}

// Empty words leave the step's earlier words as they were. The run's code keeps the first failure.
// For example, a read-back mismatch records ReadBackMismatch, and a later failed default download
// does not replace it.
void ScreenRun::stepEnded(StepOutcome outcome, FailureCode code, const ui::Words& words) {
    StepReport& step = report_.step(current_);
    step.outcome = outcome;
    step.code = code;
    step.durationMs = link::ticksBetween(stepStart_, clock_->tickCount());
    if (!words.empty()) {
        step.words = words;
    }
    if (code != FailureCode::None && report_.code == FailureCode::None) {
        report_.code = code;
    }
    // The first step that failed is the one support asks about, whatever ran after it.
    const bool failed = outcome == StepOutcome::Failed || outcome == StepOutcome::EndedEarly;
    if (failed && exchange_ != nullptr && report_.failedExchange.empty()) {
        report_.failedExchange = exchange_->text();
    }
}

// The order matters. The report is completed and handed to the listener before the verdict window
// is shown. A conclusion with no words, as for NoFile, shows nothing.
void ScreenRun::conclude(ScreenRunEnd end, const ui::Words& told, bool passed) {
    report_.end = end;
    report_.told = told;
    // passed defaults to false, so failure paths capture the exchange here when stepEnded has not
    // already done so.
    if (!passed && exchange_ != nullptr && report_.failedExchange.empty()) {
        report_.failedExchange = exchange_->text();
    }
    if (listener_ != nullptr) {
        listener_->concluded(report_);
    }
    if (!told.empty()) {
        op_.showVerdict(told, passed);
    }
}

// fail shows the step's own words as the verdict. stop wraps them in the unfinished-test message.
void ScreenRun::fail(FailureCode code, const ui::Words& words, ScreenRunEnd end) {
    stepEnded(StepOutcome::Failed, code, words);
    conclude(end, words);
}

void ScreenRun::stop(FailureCode code, const ui::Words& why, ScreenRunEnd end) {
    stepEnded(StepOutcome::EndedEarly, code, why);
    conclude(end, ui::unfinishedTestWords(why));
}

namespace {

// Only PortFailed counts as an unavailable port; any other unfinished line outcome is recorded as
// a lost line.
FailureCode lineCode(const LineResult& result) {
    return result.outcome == LineOutcome::PortFailed ? FailureCode::PortUnavailable
                                                     : FailureCode::LineLost;
}

// An answer that did come but was wrong is IdentityWrong. A value outside the listed ones also
// falls through to IdentityWrong.
FailureCode identityCode(const link::QueryResult& answer) {
    switch (answer.outcome) {
        case link::QueryOutcome::NoAnswer:
            return FailureCode::IdentityNoAnswer;
        case link::QueryOutcome::Short:
            return FailureCode::IdentityShort;
        case link::QueryOutcome::LineLost:
            return FailureCode::LineLost;
        case link::QueryOutcome::Answered:
            break;
    }
    return FailureCode::IdentityWrong;
}

// This uses the same condition as defaultImage when it sets the body, so the recorded origin
// matches what the image holds.
ImageOrigin defaultOrigin(const ScreenRunChoice& choice) {
    return modelOption(choice.model).usesFile && choice.fileImage ? ImageOrigin::SettingsFile
                                                                  : ImageOrigin::ModelDefault;
}

// The step a run begins with, which a port that cannot be used stops.
Step firstStep(const ScreenRunChoice& choice) {
    // The checks follow the order in which steps() runs them. The visual test always runs, so it
    // is the fallback when no factory download, identity check or serial number is chosen.
    if (factoryDownloadRuns(choice)) {
        return Step::FactoryDownload;
    }
    if (choice.pid) {
        return Step::Identity;
    }
    return choice.sn ? Step::SerialNumber : Step::VisualTest;
}

}  // namespace

// Only the image's body is sent, with today's date stamp. The body and its origin go into the step
// report before sending, so a failed download still shows what was tried. On false the run has
// already concluded, and the caller must return at once.
bool ScreenRun::download(SerialLine& line, const device::ImageBytes& image, ImageOrigin origin,
                         ScreenRunEnd end) {
    const device::BodyBytes body = device::SettingsImage(image).body();
    StepReport& step = report_.step(current_);
    step.origin = origin;
    step.image = body;
    const auto result = downloadImage(line, device::dateStamp(today_()), body);
    if (result.sent()) {
        return true;
    }
    // A line that never got going and a line lost mid-download both stop the run. A wrong check
    // byte or any other failed download is a failure of the step.
    if (!result.line.done()) {
        stop(lineCode(result.line), wordsFor(result, line), end);
    } else if (result.download.outcome == link::DownloadOutcome::LineLost) {
        stop(FailureCode::LineLost, wordsFor(result, line), end);
    } else {
        fail(result.download.outcome == link::DownloadOutcome::WrongCheck
                 ? FailureCode::DownloadCheckByte
                 : FailureCode::DownloadNoAnswer,
             wordsFor(result, line), end);
    }
    return false;
}

ScreenRunEnd ScreenRun::steps(SerialLine& line, const ScreenRunChoice& choice) {
    const ModelOption& option = modelOption(choice.model);
    // A model that uses a file but has none loaded ends before any step begins or any port is
    // chosen. Its verdict has no words, so nothing is shown.
    if (option.usesFile && !choice.fileImage) {
        report_.code = FailureCode::FileMissing;
        conclude(ScreenRunEnd::NoFile, {});
        return ScreenRunEnd::NoFile;
    }
    // The port is resolved once for the whole run, and a choice that names no port ends it
    // before anything is sent.
    beginStep(firstStep(choice));
    auto chosen = choosePort(line);
    if (!chosen.choice) {
        stop(FailureCode::PortUnavailable, wordsFor(portFailed(std::move(chosen.failure)), line),
             ScreenRunEnd::PortFailed);
        return ScreenRunEnd::PortFailed;
    }
    line.chosen = std::move(chosen.choice);
    // The device is recorded as soon as the port is resolved, so even a run that fails later names
    // it.
    report_.device = line.chosen->device;

    if (factoryDownloadRuns(choice)) {
        beginStep(Step::FactoryDownload);
        if (!download(line, factoryImage(choice), ImageOrigin::FactorySettings,
                      ScreenRunEnd::FactoryDownloadFailed)) {
            return ScreenRunEnd::FactoryDownloadFailed;
        }
        const ui::Words done{std::string(ui::kFactoryDoneText), {}};
        // The pass is recorded before showAndWait, which waits for OK with window events running.
        stepEnded(StepOutcome::Passed, FailureCode::None, done);
        op_.showAndWait(done.text);
    }

    if (choice.pid) {
        beginStep(Step::Identity);
        const IdentityResult identity = checkIdentity(line);
        // Every answer is kept before the outcome is checked, so a failed identity still records
        // what came back.
        for (const link::QueryResult& answer : identity.answers) {
            report_.identityAnswers.push_back(answer.raw);
        }
        if (!identity.line.done()) {
            stop(lineCode(identity.line), wordsFor(identity.line, line),
                 ScreenRunEnd::IdentityFailed);
            return ScreenRunEnd::IdentityFailed;
        }
        if (identity.outcome != IdentityOutcome::Passed) {
            // "PID error!" stays on the display while the operator reads why.
            const link::QueryResult& wrong = *identity.wrongAnswer();
            fail(identityCode(wrong), ui::identityWords(wrong, namesOf(line)),
                 ScreenRunEnd::IdentityFailed);
            line.port.close();
            return ScreenRunEnd::IdentityFailed;
        }
        stepEnded(StepOutcome::Passed);
    }
    if (choice.sn) {
        beginStep(Step::SerialNumber);
        const SerialResult serial = readSerialNumber(line);
        // PortFailed means nothing was read, so serialAnswer stays empty. Any other outcome keeps
        // the raw answer, even a short one.
        if (serial.outcome != SerialOutcome::PortFailed) {
            report_.serialAnswer = serial.answer.raw;
        }
        if (!serial.line.done()) {
            stop(lineCode(serial.line), wordsFor(serial.line, line), ScreenRunEnd::NoSerialNumber);
            return ScreenRunEnd::NoSerialNumber;
        }
        const ui::Words words = ui::serialWords(serial.answer, namesOf(line));
        if (serial.outcome != SerialOutcome::Read) {
            // A short answer gives SerialShort; any other outcome that is not Read counts as no
            // answer.
            fail(serial.answer.outcome == link::QueryOutcome::Short ? FailureCode::SerialShort
                                                                    : FailureCode::SerialNoAnswer,
                 words, ScreenRunEnd::NoSerialNumber);
            line.port.close();
            return ScreenRunEnd::NoSerialNumber;
        }
        report_.serialNumber = serial.number;
        // The listener hears the number before the operator sees it at showAndWait, as RunListener
        // requires.
        if (listener_ != nullptr) {
            listener_->serialNumberRead(report_.serialNumber);
        }
        stepEnded(StepOutcome::Passed);
        op_.showAndWait(words.text, words.detail);
        // The port is closed after the serial number; visualTest reopens it through openIfClosed.
        line.port.close();
    }

    beginStep(Step::VisualTest);
    // visualTest concludes the run itself when it fails, so steps() only passes the end back.
    if (const ScreenRunEnd visual = visualTest(line, choice); visual != ScreenRunEnd::Passed) {
        return visual;
    }

    beginStep(Step::TestImage);
    // The image is kept so that readBack compares against exactly the bytes downloaded.
    const device::ImageBytes test = testImage();
    if (!download(line, test, ImageOrigin::TestImage, ScreenRunEnd::TestImageFailed)) {
        return ScreenRunEnd::TestImageFailed;
    }
    // readBack returns true on mismatches too. The run goes on to the default download, and the
    // mismatches decide the verdict at the end.
    if (!readBack(line, test)) {
        return ScreenRunEnd::ReadBackFailed;
    }

    beginStep(Step::DefaultDownload);
    if (!download(line, defaultImage(choice), defaultOrigin(choice),
                  ScreenRunEnd::DefaultDownloadFailed)) {
        return ScreenRunEnd::DefaultDownloadFailed;
    }
    stepEnded(StepOutcome::Passed);

    // Every earlier failure has already returned, so the only verdicts left are OK, or Error from
    // changed read-back bytes.
    const bool passed = report_.mismatches.empty();
    const ScreenRunEnd end = passed ? ScreenRunEnd::Passed : ScreenRunEnd::Mismatch;
    conclude(end, {std::string(passed ? ui::kVerdictOkText : ui::kVerdictErrorText), {}}, passed);
    return end;
}

bool ScreenRun::readBack(SerialLine& line, const device::ImageBytes& test) {
    // The visual test closed the port, so it may need opening again before the upload.
    if (auto failure = openIfClosed(line)) {
        stop(FailureCode::PortUnavailable, wordsFor(portFailed(std::move(failure)), line),
             ScreenRunEnd::ReadBackFailed);
        return false;
    }
    const auto reply = link::uploadSettings(line.port, line.clock);
    if (reply.outcome != link::UploadOutcome::Received) {
        const ui::Words words = ui::wordsFor(reply, namesOf(line), ui::UploadUse::ReadBack);
        switch (reply.outcome) {
            case link::UploadOutcome::LineLost:
                stop(FailureCode::LineLost, words, ScreenRunEnd::ReadBackFailed);
                break;
            case link::UploadOutcome::Short:
                fail(FailureCode::ReadBackShort, words, ScreenRunEnd::ReadBackFailed);
                break;
            case link::UploadOutcome::BadMarker:
                fail(FailureCode::ReadBackMarker, words, ScreenRunEnd::ReadBackFailed);
                break;
            case link::UploadOutcome::NoAnswer:
            // Received cannot reach this switch because of the check above; it shares a branch
            // only so that every value is covered.
            case link::UploadOutcome::Received:
                fail(FailureCode::ReadBackNoAnswer, words, ScreenRunEnd::ReadBackFailed);
                break;
        }
        return false;
    }
    // The compare runs over indexes 1 to 69 inclusive, and index 0 is not compared. If only bytes
    // 5 and 12 differ, mismatches is {5, 12} and the words read "2 bytes of the test image came
    // back changed".
    for (int i = kCompareFirst; i <= kCompareLast; ++i) {
        if (reply.reply[static_cast<std::size_t>(i)] != test[static_cast<std::size_t>(i)]) {
            report_.mismatches.push_back(i);
        }
    }
    if (report_.mismatches.empty()) {
        stepEnded(StepOutcome::Passed);
    } else {
        stepEnded(StepOutcome::Failed, FailureCode::ReadBackMismatch,
                  {std::to_string(report_.mismatches.size()) +
                       " bytes of the test image came back changed",
                   {}});
    }
    return true;
}

ScreenRunEnd ScreenRun::visualTest(SerialLine& line, const ScreenRunChoice& choice) {
    if (auto failure = openIfClosed(line)) {
        stop(FailureCode::PortUnavailable, wordsFor(portFailed(std::move(failure)), line),
             ScreenRunEnd::VisualTestFailed);
        return ScreenRunEnd::VisualTestFailed;
    }
    // ok turns false at the first failed write, and the && then skips every write after it.
    bool ok = true;
    auto block = [&](std::span<const std::uint8_t> bytes) {
        ok = ok && link::writeBlock(line.port, line.clock, bytes) == LineStatus::Ok;
    };
    auto each = [&](std::span<const std::uint8_t> bytes) {
        ok = ok && link::sendBytes(line.port, line.clock, bytes) == LineStatus::Ok;
    };
    // Each screen stays for its time, or, when the operator judges, until the answer.
    std::optional<FailureCode> judgedWrong;
    bool unanswered = false;
    // After a failed write, a Fail or no answer, later looks do nothing. An unjudged run just
    // waits its time on the line clock. A judged one asks and records a Fail as that screen's
    // code.
    auto look = [&](int ms, std::string_view question, FailureCode wrong) {
        if (!ok || judgedWrong || unanswered) {
            return;
        }
        if (!choice.visual) {
            link::delayMs(line.clock, ms);
            return;
        }
        switch (op_.judge({std::string(question), std::string(ui::kJudgeDetail)})) {
            case Judgement::Pass:
                break;
            case Judgement::Fail:
                judgedWrong = wrong;
                break;
            case Judgement::Unanswered:
                unanswered = true;
                break;
        }
    };
    // The dark screen is sent only when the lit screen was written and not judged wrong or left
    // unanswered.
    auto shown = [&] { return ok && !judgedWrong && !unanswered; };
    if (modelOption(choice.model).commands == Emulation::Cd5220) {
        // Each line is set whole: ESC Q A (upper) or ESC Q B (lower), twenty characters, CR.
        auto setLine = [&](std::uint8_t which, std::uint8_t fill) {
            const std::uint8_t head[] = {device::kEsc, device::kLineCommand, which};
            each(head);
            // One row's worth of columns, all filled with the same byte.
            std::array<std::uint8_t, device::kDisplayColumns> text{};
            text.fill(fill);
            each(text);
            const std::uint8_t cr[] = {device::kCr};
            each(cr);
        };
        // Both rows are set before the look, so the operator judges the whole display at once.
        setLine(device::kUpperRow, kAllOn);
        setLine(device::kLowerRow, kAllOn);
        look(kAllOnMs, kAllOnQuestion, FailureCode::VisualAllOn);
        if (shown()) {
            setLine(device::kUpperRow, kAllOff);
            setLine(device::kLowerRow, kAllOff);
            look(kAllOffMs, kAllOffQuestion, FailureCode::VisualAllOff);
        }
    } else {
        // Forty characters after ESC @ fill both lines of the display.
        std::array<std::uint8_t, std::size_t{2} * device::kDisplayColumns> text{};
        // Initialise is sent before each fill, so that each screen is written from a fresh start.
        block(device::kInitialise);
        text.fill(kAllOn);
        block(text);
        look(kAllOnMs, kAllOnQuestion, FailureCode::VisualAllOn);
        if (shown()) {
            block(device::kInitialise);
            text.fill(kAllOff);
            block(text);
            look(kAllOffMs, kAllOffQuestion, FailureCode::VisualAllOff);
        }
    }
    // A failed write outranks any judgement. closeLostLine deals with the port, and its words go
    // into the stop message.
    if (!ok) {
        stop(FailureCode::LineLost, wordsFor(closeLostLine(line), line),
             ScreenRunEnd::VisualTestFailed);
        return ScreenRunEnd::VisualTestFailed;
    }
    // The port is closed before any verdict is shown.
    line.port.close();
    if (judgedWrong) {
        // The failed question is found from the code: VisualAllOn gives the lit question, anything
        // else the dark one.
        const std::string_view question =
            *judgedWrong == FailureCode::VisualAllOn ? kAllOnQuestion : kAllOffQuestion;
        stepEnded(StepOutcome::Failed, *judgedWrong,
                  {std::string(question), std::string(ui::kJudgedFailText)});
        // The line worked here, so the run concludes with an error verdict rather than through
        // stop.
        conclude(ScreenRunEnd::VisualJudgedFailed, {std::string(ui::kVerdictErrorText), {}});
        return ScreenRunEnd::VisualJudgedFailed;
    }
    if (unanswered) {
        stop(FailureCode::VisualUnanswered, {std::string(ui::kJudgeUnansweredText), {}},
             ScreenRunEnd::VisualTestFailed);
        return ScreenRunEnd::VisualTestFailed;
    }
    // Without operator judgement the step is recorded as NotJudged, not as Passed.
    stepEnded(choice.visual ? StepOutcome::Passed : StepOutcome::NotJudged);
    return ScreenRunEnd::Passed;
}

}  // namespace vfd::testtool

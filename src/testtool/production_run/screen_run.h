// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/date_stamp.h"
#include "device/settings_image.h"
#include "link/trace.h"
#include "records/steps.h"
#include "testtool/models.h"
#include "testtool/operator.h"
#include "testtool/serial_line.h"

namespace vfd::testtool {

// What the operator chose when "Start" was pressed.
struct ScreenRunChoice {
    Model model = Model::EpsonQv310;
    bool pid = true;
    bool sn = false;
    bool defaults = false;
    // The operator judges all dots on and all dots off; otherwise each is shown for its time.
    bool visual = false;
    std::optional<device::BodyBytes> fileImage;  // the loaded settings file; none loaded yet
};

bool factoryDownloadRuns(const ScreenRunChoice& choice);

// How a run ended.
enum class ScreenRunEnd {
    AlreadyRunning,  // a run was in progress; this press did nothing
    NoFile,          // a file option with no file loaded: ended at once, nothing sent
    PortFailed,      // the chosen port names no port or its line parameters are wrong
    FactoryDownloadFailed,
    IdentityFailed,
    NoSerialNumber,
    VisualTestFailed,    // the port would not open, the line failed, or nobody answered
    VisualJudgedFailed,  // the operator saw a screen that was not right: "Error!"
    TestImageFailed,
    ReadBackFailed,  // no answer, a short answer, a bad marker or a lost line
    DefaultDownloadFailed,
    Passed,    // "OK!"
    Mismatch,  // "Error!"
};

using records::FailureCode;
using records::Step;
using records::StepOutcome;

// Where an image that a step downloaded came from.
enum class ImageOrigin { FactorySettings, TestImage, ModelDefault, SettingsFile };

// How one step of a run went.
struct StepReport {
    StepOutcome outcome = StepOutcome::NotRun;
    FailureCode code = FailureCode::None;
    ui::Words words;  // what the operator was told at this step, display bytes as they came
    // Milliseconds on the run's clock after the run began, and how long the step took; -1 for
    // a step not run.
    std::int64_t startMs = -1;
    std::int64_t durationMs = -1;
    // A step that downloads: the image it sent, and where it came from.
    std::optional<ImageOrigin> origin;
    device::BodyBytes image{};
};

// What a run learnt, for the production record: handed over before the message that concludes
// the run is shown, so that a verdict shown is a verdict kept.
struct RunReport {
    std::array<StepReport, records::kStepCount> steps{};
    // The identity answers and the serial-number answer, everything read, as it came.
    std::vector<std::vector<std::uint8_t>> identityAnswers;
    std::optional<std::vector<std::uint8_t>> serialAnswer;
    std::string serialNumber;  // the display's eight bytes, when read
    // The image indexes (1 to 69) whose bytes came back changed from the test image.
    std::vector<int> mismatches;
    std::string device;  // the device the port stood for
    ScreenRunEnd end = ScreenRunEnd::NoFile;
    FailureCode code = FailureCode::None;  // why it did not pass, when it did not
    ui::Words told;                        // the concluding message as the operator reads it
    // A run that did not pass: what passed on the line during the step that ended it, the bytes
    // each way in hexadecimal (at most kFailedExchangeBytes of them), for support.
    std::string failedExchange;
    bool passed() const { return end == ScreenRunEnd::Passed; }

    StepReport& step(Step s) { return steps[static_cast<std::size_t>(s)]; }
    const StepReport& step(Step s) const { return steps[static_cast<std::size_t>(s)]; }
};

// Who keeps the record of a run. Both are called inside run().
class RunListener {
public:
    virtual ~RunListener() = default;
    // The serial number was read; called before the operator sees it.
    virtual void serialNumberRead(const std::string& number) = 0;
    // The run ends; called before the message that says so is shown.
    virtual void concluded(const RunReport& report) = 0;
};

inline constexpr std::size_t kFailedExchangeBytes = 512;

inline constexpr int kAllOnMs = 1500;
inline constexpr int kAllOffMs = 1000;
inline constexpr int kCompareFirst = 1;  // the read-back is compared at indexes 1 to 69
inline constexpr int kCompareLast = 69;

// The questions of a judged visual test.
inline constexpr std::string_view kAllOnQuestion = "All dots lit?";
inline constexpr std::string_view kAllOffQuestion = "All dots dark?";

// The production run for one display: optional factory settings, identity, serial number, all
// dots on and off, a test image downloaded and read back, and the model's default settings.
class ScreenRun {
public:
    ScreenRun(Operator& op, std::function<device::Date()> today);

    // Runs to the end inside the call. Window events run during its pauses, so the window may
    // call run() again meanwhile; such a call returns AlreadyRunning at once.
    ScreenRunEnd run(SerialLine& line, const ScreenRunChoice& choice);

    bool busy() const { return busy_; }
    // What the run in progress (or the last one) has learnt so far.
    const RunReport& progress() const { return report_; }
    // Told about every run from now on; none by default.
    void setListener(RunListener* listener) { listener_ = listener; }

    // The images the run sends, for a model choice.
    static device::ImageBytes factoryImage(const ScreenRunChoice& choice);
    static device::ImageBytes testImage();
    static device::ImageBytes defaultImage(const ScreenRunChoice& choice);

private:
    ScreenRunEnd steps(SerialLine& line, const ScreenRunChoice& choice);
    ScreenRunEnd visualTest(SerialLine& line, const ScreenRunChoice& choice);
    bool download(SerialLine& line, const device::ImageBytes& image, ImageOrigin origin,
                  ScreenRunEnd end);
    bool readBack(SerialLine& line, const device::ImageBytes& test);
    void beginStep(Step step);
    // Records how the current step ended.
    void stepEnded(StepOutcome outcome, FailureCode code = FailureCode::None,
                   const ui::Words& words = {});
    // Hands the report over, then shows the concluding message in the verdict window.
    void conclude(ScreenRunEnd end, const ui::Words& told, bool passed = false);
    // A step that failed ends the run; the operator reads why.
    void fail(FailureCode code, const ui::Words& words, ScreenRunEnd end);
    // A run the line stopped (a port that would not open, a line lost): "Test not finished!"
    // and what the line said.
    void stop(FailureCode code, const ui::Words& why, ScreenRunEnd end);

    Operator& op_;
    std::function<device::Date()> today_;
    bool busy_ = false;
    RunListener* listener_ = nullptr;
    RunReport report_;
    Step current_ = Step::FactoryDownload;
    link::Clock* clock_ = nullptr;
    link::ExchangeCapture* exchange_ = nullptr;  // the current step's, while a run lasts
    std::uint32_t runStart_ = 0;
    std::uint32_t stepStart_ = 0;
};

}  // namespace vfd::testtool

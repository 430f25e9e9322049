// SPDX-License-Identifier: GPL-3.0-or-later
#include "testtool/recorder.h"

#include <QDir>
#include <QFileInfo>

#include "testtool/models.h"
#include "testtool/record_words.h"
#include "ui/code_page.h"

namespace vfd::testtool {

namespace {

using records::ProductionRecord;
using records::safeText;

// The view's size is passed explicitly, since a string_view need not end in a null.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The character set the display under test shows text with: its model's defaults (the loaded
// file's for a File Setting model), the settings a screen test leaves in it. Bytes from the
// display are read as that set shows them, as the message window shows them.
const ui::CodePage& displayCharacters(const ScreenRunChoice& choice) {
    // The character set is read from the model's default settings image. A value not below
    // kCharacterSetCount falls back to UsaEurope, so CodePage::of only gets a known set.
    const auto set = device::SettingsImage(ScreenRun::defaultImage(choice)).characterSet();
    return ui::CodePage::of(
        static_cast<int>(set) < device::kCharacterSetCount ? set : device::CharacterSet::UsaEurope);
}

// The raw bytes are copied into a QByteArray, decoded through the page, and then passed through
// safeText.
QString fromDisplay(const ui::CodePage& page, std::span<const std::uint8_t> bytes) {
    return safeText(page.decode(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size()))));
}

QString fromDisplay(const ui::CodePage& page, const std::string& bytes) {
    return safeText(page.decode(QByteArray::fromStdString(bytes)));
}

// A message as one line: what the message window showed, and its explanation after a bar.
QString oneLine(const ui::CodePage& page, const ui::Words& words) {
    QString line = page.decode(QByteArray::fromStdString(words.text));
    if (!words.detail.empty()) {
        line += QStringLiteral(" | ") + fromUtf8(words.detail);
    }
    // CRLF is replaced first, so each break becomes one " / " rather than two. Lone CR and LF are
    // replaced after it.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
        .replace(QLatin1Char('\r'), QStringLiteral(" / "))
        .replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return safeText(line);
}

// A settings-file origin falls through to the run's file path with native separators; the other
// origins get a fixed name.
QString originText(ImageOrigin origin, const RunStart& start) {
    switch (origin) {
        case ImageOrigin::FactorySettings:
            return QStringLiteral("factory settings");
        case ImageOrigin::TestImage:
            return QStringLiteral("test image");
        case ImageOrigin::ModelDefault:
            return QStringLiteral("model default");
        case ImageOrigin::SettingsFile:
            break;
    }
    return QDir::toNativeSeparators(start.settingsFile);
}

// The order matters. A passed report wins; a missing file, or any step that ended early, counts as
// ended early. Only otherwise is the record failed, so one failed step followed by one that ended
// early gives EndedEarly.
records::Verdict verdictOf(const RunReport& report) {
    if (report.passed()) {
        return records::Verdict::Passed;
    }
    if (report.end == ScreenRunEnd::NoFile) {
        return records::Verdict::EndedEarly;
    }
    for (const StepReport& step : report.steps) {
        if (step.outcome == StepOutcome::EndedEarly) {
            return records::Verdict::EndedEarly;
        }
    }
    return records::Verdict::Failed;
}

}  // namespace

// An empty records path uses the store's default path, and an empty station name uses the default
// station name. createdAt_ fixes when the since-start tally begins.
Recorder::Recorder(RecorderSetup setup)
    : setup_(std::move(setup)),
      store_(std::make_unique<records::RecordStore>(
          setup_.recordsPath.isEmpty() ? records::RecordStore::defaultPath() : setup_.recordsPath)),
      station_(setup_.station.isEmpty() ? records::defaultStationName() : setup_.station),
      createdAt_(QDateTime::currentDateTime()) {
    if (setup_.toolVersion.isEmpty()) {
        setup_.toolVersion = QStringLiteral(VFD_VERSION);
    }
    // Open-ended: a station may run for days.
    sinceStart_.emplace(createdAt_, createdAt_.addYears(100));
}

Recorder::~Recorder() {
    // The sync holds a reference to the store; it goes first.
    lineSender_.reset();
}

// A damaged file set aside during open is passed to onSetAside if one is set. Today's tally is
// then recounted from the opened store, and the line sender is rebuilt from the remembered
// conninfo, which needs an open store.
records::OpenResult Recorder::open() {
    records::OpenResult opened = store_->open();
    if (opened.setAside && onSetAside) {
        onSetAside(*opened.setAside);
    }
    // Today's tests so far, counted once; each record kept later is added as it is kept.
    startTallies(QDateTime::currentDateTime());
    useLineDatabase(lineDatabase_);
    return opened;
}

// An open store is asked whether it is ready. A closed one is opened, which also sets up the
// tallies and the line sender.
records::StoreOutcome Recorder::ready() {
    return store_->isOpen() ? store_->ready() : open().outcome;
}

// The start is kept for recordOf, and a new record is begun for this station. The settings file
// and its hash are recorded only for models that use a file. Setting recording_ lets the next
// concluded or abandon keep exactly one record.
void Recorder::begin(const RunStart& start) {
    start_ = start;
    record_ = records::beginRecord(station_);
    const ModelOption& option = modelOption(start.choice.model);
    record_.operatorName = safeText(start.operatorName);
    record_.toolVersion = safeText(setup_.toolVersion);
    record_.modelName = fromUtf8(option.objectName);
    record_.modelCaption = fromUtf8(option.caption);
    record_.port = safeText(QString::fromStdString(start.portLabel));
    record_.lineSettings = safeText(QString::fromStdString(start.lineSettings));
    record_.unitLabel = safeText(start.unitLabel.trimmed());
    if (option.usesFile) {
        record_.settingsFile = safeText(QDir::toNativeSeparators(start.settingsFile));
        record_.settingsFileSha256 = start.settingsFileSha256;
    }
    runTimer_.start();
    recording_ = true;
}

// The result is a copy of the begun record. Report steps and record steps are paired by index for
// kStepCount steps.
ProductionRecord Recorder::recordOf(const ProductionRecord& begun, const RunStart& start,
                                    const RunReport& report) {
    ProductionRecord r = begun;
    const ui::CodePage& page = displayCharacters(start.choice);
    for (int i = 0; i < records::kStepCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const StepReport& from = report.steps[at];
        records::StepResult& step = r.steps[at];
        step.outcome = from.outcome;
        step.code = from.code;
        step.startMs = from.startMs;
        step.durationMs = from.durationMs;
        // An empty message leaves the step's detail empty; otherwise the text and its explanation
        // go on one line.
        step.detail = from.words.empty() ? QString() : oneLine(page, from.words);
        // An image origin and the SHA-256 of the image are recorded only for a step that reports
        // an origin.
        if (from.origin) {
            step.imageOrigin = safeText(originText(*from.origin, start));
            step.imageSha256 =
                records::sha256Text(QByteArray(reinterpret_cast<const char*>(from.image.data()),
                                               static_cast<qsizetype>(from.image.size())));
        }
    }
    // Each identity answer is kept both decoded and as hex. Decoded answers are joined with " | "
    // and hex ones with spaces.
    QStringList answers;
    QStringList answersHex;
    for (const auto& answer : report.identityAnswers) {
        answers << fromDisplay(page, answer);
        answersHex << records::hexText(answer);
    }
    r.identityReply = answers.join(QStringLiteral(" | "));
    r.identityReplyHex = answersHex.join(QLatin1Char(' '));
    if (report.serialAnswer) {
        r.serialReply = fromDisplay(page, *report.serialAnswer);
        r.serialReplyHex = records::hexText(*report.serialAnswer);
    }
    r.serialNumber = fromDisplay(page, report.serialNumber);
    QStringList mismatches;
    // Mismatched indices are stored as space-separated numbers, for example "3 17".
    for (const int index : report.mismatches) {
        mismatches << QString::number(index);
    }
    r.readBackMismatches = mismatches.join(QLatin1Char(' '));
    r.failedExchange = QString::fromStdString(report.failedExchange);
    r.verdict = verdictOf(report);
    r.failureCode = report.code;
    // A missing file gives "file missing"; otherwise the ending is what the operator was told, on
    // one line.
    r.ending = report.end == ScreenRunEnd::NoFile ? QStringLiteral("file missing")
                                                  : oneLine(page, {report.told.text, {}});
    return r;
}

// The serial is decoded with the same character set recordOf uses, so the lookup matches what gets
// stored. An earlier pass found in the store is reported through onPassedBefore.
void Recorder::serialNumberRead(const std::string& number) {
    record_.serialNumber = fromDisplay(displayCharacters(start_.choice), number);
    if (const auto before = store_->passedBefore(record_.serialNumber); before && onPassedBefore) {
        onPassedBefore(passedBeforeLine(*before));
    }
}

// Nothing happens unless a run is being recorded, so a call after keep has already run does
// nothing.
void Recorder::concluded(const RunReport& report) {
    if (!recording_) {
        return;
    }
    const QString device = QString::fromStdString(report.device);
    record_ = recordOf(record_, start_, report);
    // The device itself, not the port-folder link that named it.
    record_.device = device;
    // canonicalFilePath is empty for a path that does not exist, and then the reported name stays.
    if (const QString real = QFileInfo(device).canonicalFilePath(); !real.isEmpty()) {
        record_.device = real;
    }
    // The adapter serial is looked up only for a known device, and only when a lookup function was
    // given.
    if (!record_.device.isEmpty() && setup_.adapterSerial) {
        record_.adapterSerial = safeText(setup_.adapterSerial(record_.device));
    }
    record_.device = safeText(record_.device);
    keep();
}

// This uses the same guard as concluded. A step that had started (startMs >= 0) but is still
// NotRun becomes ended early with ExitPressed, as does the record.
void Recorder::abandon(const RunReport& soFar) {
    if (!recording_) {
        return;
    }
    record_ = recordOf(record_, start_, soFar);
    // The step under way when the program ended ended early with it.
    for (records::StepResult& step : record_.steps) {
        if (step.startMs >= 0 && step.outcome == StepOutcome::NotRun) {
            step.outcome = StepOutcome::EndedEarly;
            step.code = records::FailureCode::ExitPressed;
        }
    }
    record_.verdict = records::Verdict::EndedEarly;
    record_.failureCode = records::FailureCode::ExitPressed;
    record_.ending = QStringLiteral("Exit pressed");
    keep();
}

// recording_ is cleared first so that later concluded or abandon calls do nothing. A failed add
// goes to onKeepFailed and is left out of both tallies, while onKept runs either way.
void Recorder::keep() {
    recording_ = false;
    records::endRecord(record_, runTimer_.elapsed());
    const records::StoreOutcome kept = store_->add(record_);
    if (!kept.ok() && onKeepFailed) {
        onKeepFailed(kept);
    }
    if (kept.ok()) {
        const records::TestRow row = records::testRowOf(record_);
        if (sinceStart_) {
            sinceStart_->add(row);
        }
        // Today's tally counts a record only if its local start date is the tally's day, so a run
        // started before midnight and kept after it is not added.
        if (today_ && record_.started.toLocalTime().date() == todayDate_) {
            today_->add(row);
        }
    }
    if (onKept) {
        onKept();
    }
}

// The window runs from local midnight to the next midnight. Tests already in the store for that
// window are added once; a closed store leaves the tally at zero.
void Recorder::startTallies(const QDateTime& now) {
    const QDate day = now.toLocalTime().date();
    const QDateTime midnight(day, QTime(0, 0));
    today_.emplace(midnight, QDateTime(day.addDays(1), QTime(0, 0)));
    todayDate_ = day;
    if (store_->isOpen()) {
        store_->forEachTest(midnight, midnight.addDays(1),
                            [this](const records::TestRow& row) { today_->add(row); });
    }
}

records::YieldFigures Recorder::figuresSinceStart() const {
    return sinceStart_ ? sinceStart_->figures() : records::YieldFigures{};
}

// The tally is rebuilt when there is none or the local date has moved on, so the first call after
// midnight recounts from the store.
records::YieldFigures Recorder::figuresToday(const QDateTime& now) {
    if (!today_ || now.toLocalTime().date() != todayDate_) {
        startTallies(now);
    }
    return today_->figures();
}

QString Recorder::rememberedOperator() const {
    return store_->stationSetting(kOperatorSetting);
}

// The name is written only when the store is open and the name differs from the stored one.
void Recorder::rememberOperator(const QString& name) {
    if (store_->isOpen() && rememberedOperator() != name) {
        store_->setStationSetting(kOperatorSetting, name);
    }
}

// The trimmed conninfo is remembered even while the store is closed, so open can use it later, and
// any old sender is dropped first. A configuration problem is both returned and kept for
// lineState. An empty result means no problem or no database.
QString Recorder::useLineDatabase(const QString& conninfo) {
    lineDatabase_ = conninfo.trimmed();
    lineSender_.reset();
    lineProblem_.clear();
    if (!store_->isOpen() || lineDatabase_.isEmpty()) {
        return {};
    }
    lineSender_ = std::make_unique<records::LineSender>(store_->path(), lineDatabase_);
    if (QString problem = lineSender_->configurationProblem(); !problem.isEmpty()) {
        lineProblem_ = QStringLiteral("Line database: ") + problem;
        lineSender_.reset();
        return problem;
    }
    // The sender's `tried` signal calls onLineChanged. Connecting with the sender as context ends
    // the connection together with the sender.
    QObject::connect(lineSender_.get(), &records::LineSender::tried, lineSender_.get(), [this] {
        if (onLineChanged) {
            onLineChanged();
        }
    });
    return {};
}

// poke asks the sender to try, and the current state is returned at once, without waiting for the
// attempt.
LineState Recorder::syncDue() {
    if (lineSender_ != nullptr) {
        lineSender_->poke();
    }
    return lineState();
}

// Without a sender the state is inactive with nothing waiting and any configuration problem. With
// one, the waiting count comes from the store and the words from lineWords.
LineState Recorder::lineState() const {
    if (lineSender_ == nullptr) {
        return {false, 0, lineProblem_};
    }
    return {true, store_->waitingCount(),
            lineWords(lineSender_->last(), lineSender_->target(), lineSender_->encrypted())};
}

}  // namespace vfd::testtool

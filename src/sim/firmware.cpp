// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/firmware.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace vfd::sim {

namespace {

using namespace vfd::device;

// Taken from the tool's own query constants, so the GS state chain below matches the same bytes
// the tool sends, one state per byte after GS.
inline constexpr std::uint8_t kInquiryCommand = kIdentityQuery[1];
inline constexpr std::uint8_t kIdentityKind = kIdentityQuery[2];
inline constexpr std::uint8_t kSerialKind = kSerialQuery[2];
inline constexpr std::uint8_t kSerialSubKind = kSerialQuery[3];

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kSecondsPerMinute = 60;
inline constexpr std::int64_t kSecondsPerHour = 3600;
inline constexpr std::int64_t kSecondsPerDay = 86'400;

// Seconds since local midnight from the system clock; localtime_s on Windows takes its arguments
// in the opposite order to localtime_r.
std::int64_t systemTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local.tm_hour * kSecondsPerHour + local.tm_min * kSecondsPerMinute + local.tm_sec;
}

// Writes exactly two digits, so it holds only for values 0 to 99; hours, minutes and seconds stay
// within that.
void appendTwoDigits(std::string& out, std::int64_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

// Each record's first byte is its code; codes outside 0x20 to 0x7E are skipped, and when two
// records name the same code only the first is defined.
void applyUserCharacters(const device::SettingsImage& settings, Screen& screen) {
    screen.clearUserCharacters();
    std::array<bool, 256> taken{};
    for (int number = 1; number <= device::kUdcCount; ++number) {
        const int start = device::udcRecordStart(number);
        const std::uint8_t code = settings.at(start);
        if (code < 0x20 || code > 0x7E || taken[code]) {
            continue;
        }
        taken[code] = true;
        Glyph glyph{};
        for (int column = 0; column < device::kUdcColumns; ++column) {
            glyph[static_cast<std::size_t>(column)] = settings.at(start + 1 + column);
        }
        screen.defineUserCharacter(code, glyph);
    }
}

// A zero byte shows as a blank; a fixed field is shown from its start and cut at the line's width,
// while a scrolling one wraps: with 25 bytes and step 27 the offset is 2 and cell i shows byte (2
// + i) % 25.
Screen::Line welcomeLine(std::span<const std::uint8_t> field, bool scrolls, std::int64_t step) {
    Screen::Line line;
    line.fill(Screen::kBlank);
    const auto length = static_cast<std::int64_t>(field.size());
    if (length == 0) {
        return line;
    }
    const std::int64_t offset = scrolls ? std::max<std::int64_t>(step, 0) % length : 0;
    for (std::int64_t i = 0; i < Screen::kColumns; ++i) {
        if (!scrolls && i >= length) {
            break;
        }
        const std::uint8_t code = field[static_cast<std::size_t>((offset + i) % length)];
        line[static_cast<std::size_t>(i)] = code == 0 ? Screen::kBlank : code;
    }
    return line;
}

Firmware::Firmware(FirmwareOptions options, std::int64_t nowMs) : options_(std::move(options)) {
    // A memory image given in the options stands in for the factory image; restart may still
    // replace it from the state file.
    settings_ = options_.memory.value_or(device::factoryImage().body());
    restart(nowMs);
    // Dark cells go on after restart so the first welcome frame is drawn with them.
    screen_.setDarkCells(options_.faults.darkCells);
}

device::Emulation Firmware::emulation() const {
    return device::emulationOf(running_.at(device::image_index::kCommand));
}

int Firmware::lineSpeed() const {
    // Only two speeds: the 19200 setting picks the second entry, anything else the first.
    return running_.lineSpeed() == device::LineSpeed::Baud19200 ? kLineSpeeds[1] : kLineSpeeds[0];
}

void Firmware::setFaults(const Faults& faults) {
    options_.faults = faults;
    // New faults arm the first-try-only rule afresh.
    faultSpent_ = false;
    screen_.setDarkCells(faults.darkCells);
}

// A new line restarts the byte count that --hang-up-after uses and drops any half-received
// exchange and command.
void Firmware::newLine(std::int64_t nowMs) {
    hungUp_ = false;
    received_ = 0;
    state_ = State::Display;
    collected_.clear();
    commandSet_->abandon();
    busyUntilMs_ = nowMs;
}

FeedResult Firmware::feed(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    FeedResult out;
    // -1: the line stays up, whatever arrives.
    const std::int64_t hangUpAt =
        faultSpent_ || !options_.faults.hangUpAfter ? -1 : *options_.faults.hangUpAfter;
    // Points at this call's result only while it runs, so replies made by the command set land
    // here; outside feed they have nowhere to go.
    feeding_ = &out;
    feedingAtMs_ = nowMs;
    for (std::uint8_t byte : bytes) {
        if (hungUp_) {
            break;
        }
        // Checked before the byte so a limit of 0 drops the line before anything is processed; the
        // check after the byte drops it right after the Nth, so with N = 3 exactly three bytes are
        // processed.
        if (hangUpAt >= 0 && received_ >= hangUpAt) {
            hungUp_ = true;
            out.hangUp = true;
            // With first-try-only the drop is spent, so later feeds compute no limit; hungUp_
            // still stays set until newLine.
            faultSpent_ = options_.faults.firstTryOnly;
            break;
        }
        ++received_;
        wake(nowMs);
        process(byte, nowMs, out);
        if (hangUpAt >= 0 && received_ >= hangUpAt) {
            hungUp_ = true;
            out.hangUp = true;
            faultSpent_ = options_.faults.firstTryOnly;
        }
    }
    feeding_ = nullptr;
    return out;
}

void Firmware::tick(std::int64_t nowMs) {
    // Zero minutes means no standby; 5 minutes darkens the glass after 300000 ms without input.
    const int standbyMinutes = running_.at(device::image_index::kStandby);
    if (standbyMinutes > 0 && !screen_.isDark() &&
        nowMs - lastInputMs_ >= standbyMinutes * kMinuteMs) {
        screen_.setDark(true);
    }
    if (const int interval = screen_.blinkIntervalMs(); interval > 0) {
        // Whole intervals since the blink began, odd ones off: interval 500 ms at 1250 ms gives 2,
        // so shown.
        screen_.setBlinkedOff((nowMs - blinkSinceMs_) / interval % 2 == 1);
    }
    if (clockFace_) {
        drawClock();
    }
    if (marquee_) {
        // The field is a line of blanks followed by the text, so step 0 shows a blank line and the
        // text enters one column per step from the right.
        const std::int64_t step = (nowMs - marquee_->sinceMs) / kScrollStepMs;
        // The text comes in from the right end and runs out at the left.
        std::vector<std::uint8_t> field;
        field.reserve(Screen::kColumns + marquee_->text.size());
        field.resize(Screen::kColumns, Screen::kBlank);
        for (std::uint8_t code : marquee_->text) {
            field.push_back(code);
        }
        const auto length = static_cast<std::int64_t>(field.size());
        Screen::Line line;
        // Without repeat the line stays blank once the whole field has passed.
        if (!marquee_->repeat && step >= length) {
            line.fill(Screen::kBlank);
        } else {
            line = welcomeLine(field, true, step);
        }
        // Written only when it differs, so an unchanged line is not rewritten every tick.
        if (screen_.line(marquee_->row) != line) {
            screen_.setLine(marquee_->row, line);
        }
    }
    if (!welcome_) {
        return;
    }
    // Both lines share one step count from the start of the welcome.
    const std::int64_t step = (nowMs - welcomeSinceMs_) / kScrollStepMs;
    const device::ScrollFlags flags = running_.scrollFlags();
    const std::span<const std::uint8_t> all(running_.bytes());
    const Screen::Line lines[] = {
        welcomeLine(all.subspan(device::image_index::kMessage1, device::kMessage1Length),
                    flags.upperScrolls(), step),
        welcomeLine(all.subspan(device::image_index::kMessage2, device::kMessage2Length),
                    flags.lowerScrolls(), step),
    };
    for (int row = 0; row < Screen::kRows; ++row) {
        if (screen_.line(row) != lines[row]) {
            screen_.setLine(row, lines[row]);
        }
    }
}

// Every received byte counts as input, settings exchanges included, and lights a dark screen.
void Firmware::wake(std::int64_t nowMs) {
    lastInputMs_ = nowMs;
    if (screen_.isDark()) {
        screen_.setDark(false);
    }
}

void Firmware::process(std::uint8_t byte, std::int64_t nowMs, FeedResult& out) {
    // After more than kCommandTimeoutMs of quiet, any half-received exchange or command is dropped
    // before this byte is read.
    if (nowMs - busyUntilMs_ > kCommandTimeoutMs) {
        if (state_ != State::Display) {
            state_ = State::Display;
        }
        commandSet_->abandon();
    }
    busyUntilMs_ = std::max(busyUntilMs_, nowMs);

    switch (state_) {
        case State::Display:
            // A settings exchange can begin wherever the command set is not in the middle of a
            // command of its own.
            if (!commandSet_->midCommand() && byte == kEsc) {
                state_ = State::Esc;
            } else if (!commandSet_->midCommand() && byte == kGs) {
                state_ = State::Gs;
            } else {
                toCommandSet(std::span(&byte, 1));
            }
            break;
        case State::Esc:
            state_ = State::Display;
            if (byte == kDownloadCommand) {
                collected_.clear();
                state_ = State::DateStamp;
            } else if (byte == kUploadCommand) {
                std::vector<std::uint8_t> reply;
                reply.reserve(kUploadReplyLength);
                const bool badMarker = live(options_.faults.badMarker);
                const bool garbleSettings = live(options_.faults.garbleSettings);
                // The upload carries settings_, which after a download is the new image even
                // though running_ keeps the old one until restart.
                reply.push_back(badMarker ? kBadMarker : device::kReplyMarker);
                reply.insert(reply.end(), settings_.begin(), settings_.end());
                if (garbleSettings) {
                    // Starts after the marker so garble-settings leaves the marker intact.
                    for (auto b = reply.begin() + 1; b != reply.end(); ++b) {
                        *b ^= kGarbleMask;
                    }
                }
                // The flag tells answer a fault already shaped this reply, so first-try-only
                // counts it as spent.
                answer(ReplyKind::Upload, std::move(reply), nowMs, out,
                       badMarker || garbleSettings);
            } else {
                // An ESC that starts no settings exchange is passed on with its byte, in order.
                const std::uint8_t both[] = {kEsc, byte};
                toCommandSet(both);
            }
            break;
        case State::Gs:
            state_ = State::Display;
            if (byte == kInquiryCommand) {
                state_ = State::GsInquiry;
            } else {
                const std::uint8_t both[] = {kGs, byte};
                toCommandSet(both);
            }
            break;
        case State::GsInquiry:
            state_ = State::Display;
            if (byte == kIdentityKind) {
                const bool other = live(options_.faults.pid.has_value());
                const std::string& pid = other ? *options_.faults.pid : options_.pid;
                answer(ReplyKind::Identity, {pid.begin(), pid.end()}, nowMs, out, other);
            } else if (byte == kSerialKind) {
                state_ = State::SerialQuery;
            } else {
                // An inquiry of another kind goes to the command set as all three bytes.
                const std::uint8_t all[] = {kGs, kInquiryCommand, byte};
                toCommandSet(all);
            }
            break;
        case State::SerialQuery:
            state_ = State::Display;
            // The silent serial query spends a first-try-only fault here because answer is never
            // called; any byte other than the sub-kind is dropped.
            if (byte == kSerialSubKind && live(options_.faults.noSerial)) {
                faultSpent_ = options_.faults.firstTryOnly;
            } else if (byte == kSerialSubKind) {
                const bool other = live(options_.faults.serial.has_value());
                const std::string& serial = other ? *options_.faults.serial : options_.serial;
                answer(ReplyKind::Serial, {serial.begin(), serial.end()}, nowMs, out, other);
            }
            break;
        case State::DateStamp:
            collected_.push_back(byte);
            if (collected_.size() == static_cast<std::size_t>(kDateStampLength)) {
                finishDateStamp(nowMs, out);
            }
            break;
        case State::Decision:
            // Accept starts the body; refuse ends the exchange; any other byte is processed again
            // in the Display state.
            if (byte == kAcceptCheck) {
                collected_.clear();
                state_ = State::Body;
            } else {
                // 0x55 ends the download. Anything else means the tool has moved on without
                // deciding, so the byte is taken as ordinary input.
                state_ = State::Display;
                if (byte != kRefuseCheck) {
                    process(byte, nowMs, out);
                }
            }
            break;
        case State::Body:
            collected_.push_back(byte);
            // The settings are stored once the whole body has arrived.
            if (collected_.size() == static_cast<std::size_t>(device::kBodySize)) {
                store(out);
            }
            break;
    }
}

void Firmware::toCommandSet(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        // Fed one byte at a time so a switch of command set takes effect from the next byte, and
        // the clock is checked after each.
        commandSet_->feed(byte, *this);
        checkClock();
        if (nextCommandSet_) {
            commandSet_ = makeCommandInterpreter(*nextCommandSet_);
            nextCommandSet_.reset();
        }
    }
}

void Firmware::switchCommandSet(device::Emulation emulation) {
    // Only noted here; toCommandSet swaps the interpreter once the current byte's feed call has
    // returned.
    nextCommandSet_ = emulation;
}

void Firmware::answer(ReplyKind kind, std::vector<std::uint8_t> bytes, std::int64_t nowMs,
                      FeedResult& out, bool faulted) {
    const Faults healthy{};
    // The faults touch this reply only when aimed at its kind and not yet spent; otherwise it
    // leaves as from a healthy display.
    const bool aimed = !options_.faults.only || *options_.faults.only == kind;
    const Faults& faults = aimed && !faultSpent_ ? options_.faults : healthy;
    faulted = faulted || faults.replyDelayMs > 0 || faults.noReply || faults.garble ||
              faults.extraBytes > 0 || faults.shortReply.has_value() || faults.hangUpInReply;
    if (faulted && options_.faults.firstTryOnly) {
        faultSpent_ = true;
    }
    const int delay = std::max(faults.replyDelayMs, 0);
    // The tool's next step follows the reply, so a slow reply must not run the command out of
    // time before it has even left.
    busyUntilMs_ = std::max(busyUntilMs_, nowMs + delay);
    if (faults.noReply) {
        return;
    }
    if (faults.garble) {
        for (std::uint8_t& b : bytes) {
            b ^= kGarbleMask;
        }
    }
    // Steps go garble, extra bytes, short, hang-up: 10 bytes with 4 extra and short 12 leave 12,
    // and hang-up-in-reply then leaves 6.
    bytes.insert(bytes.end(), static_cast<std::size_t>(std::max(faults.extraBytes, 0)), kExtraByte);
    if (faults.shortReply) {
        bytes.resize(
            std::min(bytes.size(), static_cast<std::size_t>(std::max(*faults.shortReply, 0))));
    }
    bool hangUp = false;
    if (faults.hangUpInReply) {
        // Half of it leaves (at least its first byte), and the line is gone before the rest.
        bytes.resize((bytes.size() + 1) / 2);
        hangUp = true;
        hungUp_ = true;
    }
    // An empty reply is not queued, except a hang-up, which still needs its place in time.
    if (!bytes.empty() || hangUp) {
        out.replies.push_back({std::move(bytes), delay, hangUp});
    }
}

void Firmware::finishDateStamp(std::int64_t nowMs, FeedResult& out) {
    device::DateStamp stamp{};
    // The received stamp is used unless a clock is set in the options, which then makes the stamp.
    std::copy_n(collected_.begin(), stamp.size(), stamp.begin());
    if (options_.clock) {
        stamp = device::dateStamp(*options_.clock);
    }
    std::uint8_t check = device::downloadCheckByte(stamp);
    const bool wrong = live(options_.faults.wrongCheck);
    if (wrong) {
        check = static_cast<std::uint8_t>(check + kWrongCheckOffset);
    }
    state_ = State::Decision;
    answer(ReplyKind::Check, {check}, nowMs, out, wrong);
}

void Firmware::store(FeedResult& out) {
    state_ = State::Display;
    // Only settings_ changes; running_ follows at the next restart.
    std::copy(collected_.begin(), collected_.end(), settings_.begin());
    out.stored = StoreOutcome::Stored;
    unsaved_ = false;
    // A failed save keeps unsaved_ set so restart does not read the old file over the new
    // settings.
    if (!options_.stateFile.empty() && !saveSettings(options_.stateFile, settings_)) {
        out.stored = StoreOutcome::FileFailed;
        unsaved_ = true;
    }
    // The display goes on with the settings it started with until it is restarted.
}

void Firmware::restart(std::int64_t nowMs) {
    // What a download could not write to the state file is kept for this run; otherwise the
    // file is the display's memory, read afresh at every start.
    if (!options_.stateFile.empty() && !unsaved_) {
        // The loaded settings are taken whatever the outcome, and the outcome is kept for the
        // caller.
        LoadedSettings loaded = loadSettings(options_.stateFile);
        settings_ = loaded.settings;
        loadOutcome_ = loaded.outcome;
    }
    // The one place where stored settings become the running ones.
    running_ = device::SettingsImage::fromBody(settings_);
    state_ = State::Display;
    collected_.clear();
    marquee_.reset();
    commandSet_ = makeCommandInterpreter(emulation());
    nextCommandSet_.reset();
    busyUntilMs_ = nowMs;
    lastInputMs_ = nowMs;
    screen_.setDark(false);
    // initialise clears welcome_, so it is set again afterwards, and tick then draws the first
    // welcome frame.
    initialise();
    welcome_ = true;
    welcomeSinceMs_ = nowMs;
    tick(nowMs);
}

// The first write to the glass clears the welcome and lets the command set draw its power-on
// screen.
void Firmware::endWelcome() {
    if (welcome_) {
        welcome_ = false;
        screen_.clear();
        commandSet_->powerOn(screen_);
    }
}

Screen& Firmware::target() {
    endWelcome();
    // Whatever writes to the glass next replaces a running marquee.
    marquee_.reset();
    return screen_;
}

// Unlike target, neither ends the welcome nor stops a marquee.
Screen& Firmware::appearance() {
    return screen_;
}

void Firmware::blink(int intervalMs) {
    screen_.setBlinkInterval(intervalMs);
    // Blinking is timed from the byte being fed, not from the next tick.
    blinkSinceMs_ = feedingAtMs_;
}

std::int64_t Firmware::clockSeconds() const {
    const std::int64_t now = options_.timeOfDay ? options_.timeOfDay() : systemTimeOfDay();
    // The double modulo keeps the result in 0 to 86399 for a negative offset: 100 s with offset
    // -200 gives 86300.
    return ((now + clockOffsetS_) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
}

void Firmware::setClock(int hours, int minutes) {
    // Zeroed first so clockSeconds gives the plain time: setting 12:00 when it reads 11:00 gives
    // an offset of 3600.
    clockOffsetS_ = 0;
    clockOffsetS_ = hours * kSecondsPerHour + minutes * kSecondsPerMinute - clockSeconds();
}

void Firmware::showClock(const ClockFace& face) {
    // Ends the welcome and any marquee before the clock is drawn.
    target();
    clockFace_ = face;
    drawClock();
}

void Firmware::drawClock() {
    const std::int64_t t = clockSeconds();
    std::string text;
    appendTwoDigits(text, t / kSecondsPerHour);
    text.push_back(':');
    // Whole minutes modulo 60: 3725 s gives 62 % 60 = 2.
    appendTwoDigits(text, t / kSecondsPerMinute % kSecondsPerMinute);
    if (clockFace_->seconds) {
        text.push_back(':');
        appendTwoDigits(text, t % kSecondsPerMinute);
    }
    Screen::Line line = screen_.line(clockFace_->row);
    // The text is cut at the end of the line when the column leaves too little room.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size() - clockFace_->column),
                line.begin() + clockFace_->column);
    if (line != screen_.line(clockFace_->row)) {
        screen_.setLine(clockFace_->row, line);
    }
    // Remembered so checkClock can tell when something else wrote to the line.
    clockLine_ = line;
}

// The clock stays on the glass until something else is written on its line; with the EPSON
// time counter, also until the cursor reaches that line, which takes the clock off it.
void Firmware::checkClock() {
    if (!clockFace_) {
        return;
    }
    const int row = clockFace_->row;
    if (screen_.line(row) != clockLine_) {
        clockFace_.reset();
    } else if (clockFace_->goesWithCursor && screen_.cursor().row == row) {
        Screen::Line line = screen_.line(row);
        // The clock's own cells are blanked, the rest of the line kept.
        std::fill_n(line.begin() + clockFace_->column, clockFace_->width(), Screen::kBlank);
        screen_.setLine(row, line);
        clockFace_.reset();
    }
}

void Firmware::answer(std::vector<std::uint8_t> bytes) {
    if (feeding_ != nullptr) {
        // Replies from the command set leave as the Check kind and only while a feed is running.
        answer(ReplyKind::Check, std::move(bytes), feedingAtMs_, *feeding_);
    }
}

void Firmware::marquee(int row, std::vector<std::uint8_t> text, bool repeat) {
    // target ends the welcome and any earlier marquee; the line is cleared, and scrolling is timed
    // from the byte being fed.
    Screen& glass = target();
    glass.clearLine(row);
    marquee_ = Marquee{row, std::move(text), repeat, feedingAtMs_};
}

void Firmware::initialise() {
    // User characters come from the running image, not from settings_.
    applyUserCharacters(running_, screen_);
    screen_.setCharacterSet(running_.at(device::image_index::kCharSet), kStoredCodeTable);
    screen_.resetLook();
    screen_.setWindow(std::nullopt);
    screen_.clear();
    clockOffsetS_ = 0;
    clockFace_.reset();
    commandSet_->powerOn(screen_);
    marquee_.reset();
    welcome_ = false;
}

// A set or table that the display does not have is ignored, as the EPSON references have it.
void Firmware::selectInternationalSet(int position) {
    // Out-of-range positions leave the character set unchanged.
    if (position >= 0 && position < kCharacterSets) {
        screen_.setCharacterSet(position, screen_.codeTable());
    }
}

void Firmware::selectCodeTable(int table) {
    if (isCodeTable(table)) {
        screen_.setCharacterSet(screen_.internationalSet(), table);
    }
}

bool Firmware::selectPeripheral(std::uint8_t devices) {
    // Only a display with a pass-through port switched by command has a printer to hand to.
    return running_.passThrough() == device::PassThrough::WithEscPos && devices == 1;
}

}  // namespace vfd::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/display_host.h"

namespace vfd::sim {

namespace {
// Often enough to move the welcome messages on at their own pace without visible jitter.
constexpr int kTickMs = 50;
}  // namespace

DisplayHost::DisplayHost(FirmwareOptions options, QObject* parent)
    : QObject(parent), firmware_(std::move(options), 0) {
    clock_.start();
    shownRevision_ = firmware_.screen().revision();
    tickTimer_.setInterval(kTickMs);
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        firmware_.tick(now());
        noteScreen();
    });
    tickTimer_.start();
    replyTimer_.setSingleShot(true);
    replyTimer_.setTimerType(Qt::PreciseTimer);
    connect(&replyTimer_, &QTimer::timeout, this, &DisplayHost::deliverDue);
}

DisplayHost::~DisplayHost() = default;

// The tool's end of the line is the tool's: a display that restarts at another speed does not
// reach through the cable and change the computer's port.
void DisplayHost::restart() {
    firmware_.restart(now());
    pending_.clear();
    outgoing_.clear();
    emit restarted();
    noteScreen();
}

void DisplayHost::setFaults(const Faults& faults) {
    firmware_.setFaults(faults);
    noteScreen();
}

LineParameters DisplayHost::displayLine() const {
    return {firmware_.lineSpeed(), 8, 'n', 1};
}

void DisplayHost::received(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    noteTrace(link::TraceEvent::Read, bytes);
    const std::int64_t at = now();
    // What the display's receiver makes of the bytes, at its speed and the tool's.
    const std::vector<std::uint8_t> heard = reframe(bytes, toolLine(), displayLine());
    FeedResult result = firmware_.feed(heard, at);
    for (Reply& reply : result.replies) {
        pending_.emplace(at + reply.delayMs, Owed{std::move(reply.bytes), reply.hangUpAfter});
    }
    deliverDue();
    // Stored before the screen, so that "stored" comes before the welcome it restarts with.
    if (result.stored != StoreOutcome::None) {
        emit settingsStored(result.stored);
    }
    noteScreen();
    if (result.hangUp) {
        hangUpNow();
    }
}

void DisplayHost::hangUpNow() {
    noteTrace(link::TraceEvent::Note, {}, "hang-up fault: the line is dropped");
    replyTimer_.stop();
    pending_.clear();
    const bool again = dropLine();
    outgoing_.clear();
    if (!again) {
        hungUp_ = true;
    }
    emit hungUp();
}

void DisplayHost::deliverDue() {
    const std::int64_t at = now();
    const std::size_t before = outgoing_.size();
    bool hangUp = false;
    while (!pending_.empty() && pending_.begin()->first <= at && !hangUp) {
        const std::vector<std::uint8_t> bytes =
            reframe(pending_.begin()->second.bytes, displayLine(), toolLine());
        hangUp = pending_.begin()->second.hangUpAfter;
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
        pending_.erase(pending_.begin());
    }
    if (outgoing_.size() > before) {
        noteTrace(link::TraceEvent::Write,
                  std::span<const std::uint8_t>(outgoing_).subspan(before));
    }
    resumeOutput();
    // A line dropped in the middle of a reply: what left before the drop is on its way.
    if (hangUp) {
        hangUpNow();
        return;
    }
    if (!pending_.empty()) {
        replyTimer_.start(static_cast<int>(pending_.begin()->first - at));
    }
}

void DisplayHost::resumeOutput() {
    if (!outgoing_.empty()) {
        sendToTool(outgoing_);
    }
}

void DisplayHost::newLine() {
    replyTimer_.stop();
    pending_.clear();
    outgoing_.clear();
    firmware_.newLine(now());
}

void DisplayHost::noteTrace(link::TraceEvent event, std::span<const std::uint8_t> bytes,
                            const std::string& text) {
    if (trace_ != nullptr) {
        trace_->record(traceName(), event, bytes, text);
    }
}

void DisplayHost::noteScreen() {
    if (firmware_.screen().revision() != shownRevision_) {
        shownRevision_ = firmware_.screen().revision();
        emit screenChanged();
    }
}

}  // namespace vfd::sim

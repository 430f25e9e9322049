// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_port.h"

#include <algorithm>

namespace vfd::testing {

using link::PortError;

// Bytes join the back of the input queue at once, even while the port is closed; they stay hidden
// from bytesAvailable and readAll until it is open, and close() discards them.
void FakePort::feedReceived(std::span<const std::uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

// Keyed by the absolute tick on the shared clock: at elapsed 100, feedAfter(30, …) is due at 130.
// Several feeds for one tick all stay in the multimap and arrive in the order they were fed.
void FakePort::feedAfter(int ms, std::vector<std::uint8_t> bytes) {
    scheduled_.emplace(clock_.elapsed() + ms, std::move(bytes));
}

// Opening an open port neither counts nor changes anything. Every other attempt counts, refused or
// not; a refusal for this device name wins over setOpenResult.
PortError FakePort::open() {
    if (open_) {
        return PortError::None;
    }
    ++opens_;
    refusedWords_.clear();
    if (const auto refused = refusals_.find(name_); refused != refusals_.end()) {
        refusedWords_ = refused->second.second;
        return refused->second.first;
    }
    if (openResult_ != PortError::None) {
        return openResult_;
    }
    // Success clears any injected error and keeps the name and settings as they are now, so a
    // later setSettings does not change openedSettings().
    open_ = true;
    error_ = PortError::None;
    openedName_ = name_;
    openedSettings_ = settings_;
    return PortError::None;
}

void FakePort::close() {
    if (open_) {
        ++closes_;
    }
    // Input is dropped on every call, even when the port was already closed.
    open_ = false;
    // A closed port hears nothing: what was on its way is lost.
    input_.clear();
    scheduled_.clear();
}

PortError FakePort::write(std::span<const std::uint8_t> bytes) {
    if (!open_) {
        return PortError::NotOpen;
    }
    if (error_ != PortError::None) {
        return error_;
    }
    for (const auto b : bytes) {
        // The limit counts every byte written since the last clearWritten. With
        // hangUpAfterWritten(3), a 5-byte write keeps 3 bytes and returns HungUp, with no block
        // recorded and no responder call; the error then holds until the next successful open.
        if (written_.size() >= hangUpAfter_) {
            error_ = PortError::HungUp;
            return error_;
        }
        written_.push_back(b);
        writeTimes_.push_back(clock_.elapsed());
    }
    blocks_.emplace_back(bytes.begin(), bytes.end());
    // Output only counts as pending on a slow line; otherwise bytesToWrite reports 0 straight
    // away.
    if (msPerByte_ > 0) {
        pendingOut_ += static_cast<std::int64_t>(bytes.size());
    }
    // Runs after the bytes are recorded, so the responder can look at writtenData and feed replies
    // that the next read sees.
    if (responder_) {
        responder_(*this, bytes);
    }
    return PortError::None;
}

void FakePort::deliverDue() {
    while (!scheduled_.empty() && scheduled_.begin()->first <= clock_.elapsed()) {
        const auto& bytes = scheduled_.begin()->second;
        input_.insert(input_.end(), bytes.begin(), bytes.end());
        scheduled_.erase(scheduled_.begin());
    }
}

int FakePort::bytesAvailable() {
    deliverDue();
    return open_ ? static_cast<int>(input_.size()) : 0;
}

std::vector<std::uint8_t> FakePort::readAll() {
    deliverDue();
    if (!open_) {
        return {};
    }
    std::vector<std::uint8_t> out(input_.begin(), input_.end());
    input_.clear();
    return out;
}

void FakePort::waitForInput(int ms) {
    // Waits for new input, like the real port: what is already waiting does not end the wait.
    deliverDue();
    const std::int64_t limit = clock_.elapsed() + std::max(ms, 0);
    // The clock jumps only as far as the first block due within the wait: at elapsed 0 with a
    // block due at 50, waitForInput(200) ends at 50 with the block delivered.
    if (!scheduled_.empty() && scheduled_.begin()->first <= limit) {
        clock_.advance(static_cast<int>(scheduled_.begin()->first - clock_.elapsed()));
        deliverDue();
        return;
    }
    clock_.advance(std::max(ms, 0));
}

void FakePort::waitForOutput(int ms) {
    // At least 1 ms passes, so a caller polling with 0 still moves the clock.
    const int step = std::max(ms, 1);
    clock_.advance(step);
    if (msPerByte_ > 0 && pendingOut_ > 0) {
        // Credit builds up in milliseconds and whole bytes are paid out of it, with the rest kept.
        // At 10 ms per byte, 5 pending and a 25 ms wait, 2 bytes go, 3 remain, and 5 ms of credit
        // carries over. A stuck output still drains here; only bytesToWrite hides it.
        drainCredit_ += step;
        const std::int64_t sent = std::min<std::int64_t>(pendingOut_, drainCredit_ / msPerByte_);
        pendingOut_ -= sent;
        drainCredit_ -= sent * msPerByte_;
    }
}

std::string FakePort::errorText() const {
    // A refusal's words apply only while the port is closed; once it is open, the text follows
    // error(), which is None on a closed port.
    if (!open_ && !refusedWords_.empty()) {
        return refusedWords_;
    }
    switch (error()) {
        case PortError::HungUp:
            return "the other end hung up";
        case PortError::None:
            return {};
        default:
            return "injected failure";
    }
}

}  // namespace vfd::testing

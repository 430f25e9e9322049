// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "link/trace.h"
#include "sim/firmware.h"
#include "sim/uart.h"

namespace vfd::sim {

// What every way of reaching the virtual display shares: the firmware on the display's side of
// a line, its clock, the replies it owes and when they are due, and what a mismatch of line
// settings does to the bytes each way. A host puts it on a line of its own kind (a
// pseudo-terminal, a TCP connection) and hands over what arrives.
class DisplayHost : public QObject {
    Q_OBJECT

public:
    explicit DisplayHost(FirmwareOptions options, QObject* parent = nullptr);
    ~DisplayHost() override;

    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;

    // Power off and on: the display starts again with what it has stored.
    void restart();
    // Faults switched while the display runs: they hold from the next byte on.
    void setFaults(const Faults& faults);

    // The line parameters the tool has set on its end of the line, and the display's own.
    virtual LineParameters toolLine() const = 0;
    LineParameters displayLine() const;

    const Firmware& firmware() const { return firmware_; }
    bool isHungUp() const { return hungUp_; }

    // Writes what passes on the line to `trace` (null: nothing).
    void setTrace(link::TraceLog* trace) { trace_ = trace; }

signals:
    void screenChanged();
    void settingsStored(vfd::sim::StoreOutcome outcome);
    // The hang-up fault dropped the line.
    void hungUp();
    // The display has started again; its new screen follows as screenChanged.
    void restarted();

protected:
    // Bytes from the tool's end of the line, as they arrived.
    void received(std::span<const std::uint8_t> bytes);
    // Writes as much of `outgoing` as the line takes now and removes it; the rest waits for
    // resumeOutput().
    virtual void sendToTool(std::vector<std::uint8_t>& outgoing) = 0;
    // The hang-up fault: the line is dropped. Returns whether the display can be reached again
    // on a new line (the network hosts' next client).
    virtual bool dropLine() = 0;
    // How the trace names this line ("COM3", "127.0.0.1:5000").
    virtual std::string traceName() const = 0;

    void resumeOutput();
    // A new line: replies owed to the last one are forgotten, and the display forgets the
    // command it was in the middle of.
    void newLine();
    void noteTrace(link::TraceEvent event, std::span<const std::uint8_t> bytes = {},
                   const std::string& text = {});
    std::int64_t now() const { return clock_.elapsed(); }
    void noteScreen();
    void markHungUp() { hungUp_ = true; }

private:
    struct Owed {
        std::vector<std::uint8_t> bytes;
        bool hangUpAfter = false;
    };
    void deliverDue();
    void hangUpNow();

    Firmware firmware_;
    QElapsedTimer clock_;
    QTimer tickTimer_;
    QTimer replyTimer_;
    // Replies by the time they are due; equal times keep the order they were made in.
    std::multimap<std::int64_t, Owed> pending_;
    std::vector<std::uint8_t> outgoing_;
    bool hungUp_ = false;
    std::uint64_t shownRevision_ = 0;
    link::TraceLog* trace_ = nullptr;
};

}  // namespace vfd::sim

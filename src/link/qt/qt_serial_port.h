// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "link/port.h"

namespace vfd::link {

// A Linux serial port (a tty device, or a port-folder link to one) behind the Port operations,
// through QSerialPort. This is the only class that uses QSerialPort; Windows has WinSerialPort.
class QtSerialPort : public Port {
public:
    QtSerialPort();
    ~QtSerialPort() override;

    void setPortName(const std::string& device) override;
    std::string portName() const override;
    void setSettings(const LineSettings& settings) override;
    PortError open() override;
    void close() override;
    bool isOpen() const override;
    PortError write(std::span<const std::uint8_t> bytes) override;
    int bytesToWrite() override;
    int bytesAvailable() override;
    std::vector<std::uint8_t> readAll() override;
    void waitForInput(int ms) override;
    void waitForOutput(int ms) override;
    PortError error() const override;
    std::string errorText() const override;

    // The steps of a close, as they happen: "drained" once every written byte has left (or
    // "discarded" when the line was stuck), then "closing" just before Qt restores the port's
    // old settings and closes it. For the contract tests.
    void setCloseTrace(std::function<void(const char*)> trace);

    // The time every port of this process has spent in close waiting out the bytes' time on a
    // real wire, in microseconds: what a benchmark takes off to see the software's own cost.
    static std::int64_t wireWaitUsSoFar();
    // The time every byte written or read so far by the ports of this process takes on a real
    // wire at its port's settings, in microseconds: the line's share of a benchmark's floor.
    static std::int64_t lineTimeUsSoFar();
    // Closes without that wait, in every port of the process: for a benchmark's soak, which runs
    // thousands of tests to see the software's time stay flat and has no far end to garble.
    static void skipWireWaits(bool skip);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vfd::link

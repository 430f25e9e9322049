// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "link/port.h"

namespace vfd::link {

// How long a serial server may take to accept the connection, and then to confirm RFC 2217 and
// the line settings: a host that does not answer is named within the tools' usual reply wait.
inline constexpr int kConnectLimitMs = 2000;
inline constexpr int kNegotiationLimitMs = 2000;

// A serial port on the network behind the Port operations, through Qt's TCP socket (on Linux and
// Windows alike): "rfc2217://HOST:PORT" speaks RFC 2217 and sends the line settings with the
// open, "socket://HOST:PORT" is a raw byte stream whose line the server has set.
class NetworkPort : public Port {
public:
    NetworkPort();
    ~NetworkPort() override;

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

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The port the tools open: the computer's serial port, or a network port when the name is an
// rfc2217:// or socket:// address. Chosen anew at every open.
class ToolPort : public Port {
public:
    ToolPort();
    ~ToolPort() override;

    void setPortName(const std::string& device) override;
    std::string portName() const override { return name_; }
    void setSettings(const LineSettings& settings) override;
    PortError open() override;
    void close() override { active().close(); }
    bool isOpen() const override { return active().isOpen(); }
    PortError write(std::span<const std::uint8_t> bytes) override { return active().write(bytes); }
    int bytesToWrite() override { return active().bytesToWrite(); }
    int bytesAvailable() override { return active().bytesAvailable(); }
    std::vector<std::uint8_t> readAll() override { return active().readAll(); }
    void waitForInput(int ms) override { active().waitForInput(ms); }
    void waitForOutput(int ms) override { active().waitForOutput(ms); }
    PortError error() const override { return active().error(); }
    std::string errorText() const override { return active().errorText(); }

private:
    Port& active() const { return network_ ? *networkPort_ : *serialPort_; }
    std::unique_ptr<Port> serialPort_;
    std::unique_ptr<Port> networkPort_;
    std::string name_;
    bool network_ = false;
};

}  // namespace vfd::link

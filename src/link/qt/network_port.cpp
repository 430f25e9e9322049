// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/qt/network_port.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "link/net_address.h"
#include "link/system_port.h"
#include "link/telnet.h"
#include "link/transfer.h"

namespace vfd::link {

namespace {

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr int kShutSending = SD_SEND;
#else
using SocketHandle = int;
constexpr int kShutSending = SHUT_WR;
#endif

constexpr int kSettingRequests = 4;
constexpr int kNegotiationSliceMs = 20;

}  // namespace

struct NetworkPort::Impl {
    QTcpSocket socket;
    std::string name;
    LineSettings settings;
    std::optional<NetworkAddress> address;
    telnet::Reader reader;
    telnet::Options options{{telnet::kComPortOption, telnet::kBinary, telnet::kSuppressGoAhead},
                            {telnet::kBinary, telnet::kSuppressGoAhead}};
    std::vector<std::uint8_t> received;
    std::vector<telnet::SettingAnswer> answers;
    bool open = false;
    // When the last byte written would have left the server's serial line, at the port's
    // settings.
    std::chrono::steady_clock::time_point lineBusyUntil{};
    PortError failure = PortError::None;
    std::string detail;

    bool rfc2217() const { return address && address->kind == NetworkAddress::Kind::Rfc2217; }
    std::string where() const { return address ? hostAndPort(*address) : name; }

    void fail(PortError error, std::string words) {
        failure = error;
        detail = std::move(words);
    }

    // Takes what the system has received, answers the server's telnet commands, and keeps the
    // serial data.
    void pump() {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            return;
        }
        socket.waitForReadyRead(0);
        const QByteArray bytes = socket.readAll();
        if (bytes.isEmpty()) {
            return;
        }
        const std::span<const std::uint8_t> view(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()));
        if (!rfc2217()) {
            received.insert(received.end(), view.begin(), view.end());
            return;
        }
        std::vector<telnet::Command> commands;
        reader.feed(view, received, commands);
        for (const telnet::Command& command : commands) {
            if (command.verb == telnet::kSb) {
                if (command.option == telnet::kComPortOption) {
                    if (const auto answer = telnet::readSettingAnswer(command.payload)) {
                        answers.push_back(*answer);
                    }
                }
                continue;
            }
            send(options.answer(command.verb, command.option));
        }
    }

    void send(const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty()) {
            socket.write(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qint64>(bytes.size()));
            socket.flush();
        }
    }

    bool lost() const { return open && socket.state() != QAbstractSocket::ConnectedState; }

    // Waits, answering the server meanwhile, until `done` or the limit; false at the limit or
    // when the connection went.
    template <class Done>
    bool negotiate(Done done) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            pump();
            if (done()) {
                return true;
            }
            if (socket.state() != QAbstractSocket::ConnectedState ||
                timer.elapsed() > kNegotiationLimitMs) {
                return false;
            }
            socket.waitForReadyRead(kNegotiationSliceMs);
        }
    }

    PortError startRfc2217() {
        for (const auto& [verb, option] :
             {std::pair{telnet::kWill, telnet::kComPortOption},
              std::pair{telnet::kWill, telnet::kBinary}, std::pair{telnet::kDo, telnet::kBinary}}) {
            send(options.ask(verb, option));
        }
        if (!negotiate([this] {
                return options.weDo(telnet::kComPortOption) ||
                       options.refused(telnet::kComPortOption);
            })) {
            fail(PortError::Io, where() + " did not take up RFC 2217 within " +
                                    std::to_string(kNegotiationLimitMs / 1000) +
                                    " seconds (for a raw TCP port write socket://" + where() + ")");
            return failure;
        }
        if (options.refused(telnet::kComPortOption)) {
            fail(PortError::BadSettings,
                 where() +
                     " does not take line settings over the network (it refused RFC "
                     "2217; for a raw TCP port write socket://" +
                     where() + ")");
            return failure;
        }
        // The settings go with the open and hold until the next one; the server confirms each
        // with the value its line now has. Modem lines are not asked for: a server in front of a
        // terminal, which has none, leaves such requests unanswered.
        answers.clear();
        send(telnet::settingsRequests(settings));
        if (!negotiate([this] { return answers.size() >= kSettingRequests; })) {
            fail(PortError::Io, where() + " did not confirm the line parameters " +
                                    lineSettingsText(settings) + " within " +
                                    std::to_string(kNegotiationLimitMs / 1000) + " seconds");
            return failure;
        }
        for (const telnet::SettingAnswer& answer : answers) {
            if (answer.value != telnet::settingValue(settings, answer.command)) {
                fail(PortError::BadSettings,
                     where() + " cannot set its line to " + lineSettingsText(settings));
                return failure;
            }
        }
        return PortError::None;
    }
};

NetworkPort::NetworkPort() : d_(std::make_unique<Impl>()) {}

NetworkPort::~NetworkPort() {
    close();
}

void NetworkPort::setPortName(const std::string& device) {
    d_->name = device;
}

std::string NetworkPort::portName() const {
    return d_->name;
}

void NetworkPort::setSettings(const LineSettings& settings) {
    d_->settings = settings;
}

PortError NetworkPort::open() {
    if (d_->open) {
        return PortError::None;
    }
    d_->failure = PortError::None;
    d_->detail.clear();
    d_->received.clear();
    d_->reader = {};
    d_->options =
        telnet::Options{{telnet::kComPortOption, telnet::kBinary, telnet::kSuppressGoAhead},
                        {telnet::kBinary, telnet::kSuppressGoAhead}};
    d_->address = parseNetworkAddress(d_->name);
    if (!d_->address) {
        d_->fail(PortError::NotFound, "\"" + d_->name + "\" is not a network port");
        return d_->failure;
    }
    auto& s = d_->socket;
    s.abort();
    s.connectToHost(QString::fromStdString(d_->address->host),
                    static_cast<quint16>(d_->address->port));
    if (!s.waitForConnected(kConnectLimitMs)) {
        switch (s.error()) {
            case QAbstractSocket::HostNotFoundError:
                d_->fail(PortError::NotFound, "there is no host named " + d_->address->host);
                break;
            case QAbstractSocket::ConnectionRefusedError:
                d_->fail(PortError::NotFound,
                         d_->where() + " refused the connection (nothing listens there)");
                break;
            case QAbstractSocket::SocketTimeoutError:
                d_->fail(PortError::Io, d_->where() + " did not answer within " +
                                            std::to_string(kConnectLimitMs / 1000) + " seconds");
                break;
            default:
                d_->fail(PortError::Io, d_->where() + ": " + s.errorString().toStdString());
                break;
        }
        s.abort();
        return d_->failure;
    }
    // Every byte of a download leaves on its own; Nagle's algorithm would hold each one back
    // until the previous one was acknowledged.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (d_->rfc2217() && d_->startRfc2217() != PortError::None) {
        s.abort();
        return d_->failure;
    }
    d_->open = true;
    return PortError::None;
}

void NetworkPort::close() {
    if (!d_->open) {
        return;
    }
    d_->open = false;
    auto& s = d_->socket;
    // What was written goes out before the connection closes, as a serial port's close drains
    // its output.
    QElapsedTimer timer;
    timer.start();
    while (s.state() == QAbstractSocket::ConnectedState && s.bytesToWrite() > 0 &&
           timer.elapsed() < kDrainLimitMs) {
        s.waitForBytesWritten(kNegotiationSliceMs);
    }
    // A serial server may flush its line when the connection closes, as closing a serial port
    // does; the close waits out the time the bytes take on the server's wire first, as the
    // serial port's own close does.
    if (s.state() == QAbstractSocket::ConnectedState) {
        std::this_thread::sleep_until(d_->lineBusyUntil);
    }
    // A close with bytes of the server's still unread (a telnet notice, a late reply) makes the
    // system reset the connection, and a reset makes the server drop what it has not yet passed
    // on to its serial line: the end of a download. So the sending side is shut first, and the
    // connection closed only once the server has read everything and closed its side.
    if (s.state() == QAbstractSocket::ConnectedState) {
        ::shutdown(static_cast<SocketHandle>(s.socketDescriptor()), kShutSending);
        timer.restart();
        while (s.state() == QAbstractSocket::ConnectedState && timer.elapsed() < kDrainLimitMs) {
            s.waitForReadyRead(kNegotiationSliceMs);
            s.readAll();
        }
    }
    s.abort();
    d_->received.clear();
}

bool NetworkPort::isOpen() const {
    return d_->open;
}

PortError NetworkPort::write(std::span<const std::uint8_t> bytes) {
    if (!d_->open) {
        return PortError::NotOpen;
    }
    if (d_->lost()) {
        return PortError::HungUp;
    }
    const std::vector<std::uint8_t> out =
        d_->rfc2217() ? telnet::escaped(bytes)
                      : std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    if (d_->socket.write(reinterpret_cast<const char*>(out.data()),
                         static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())) {
        return error() == PortError::None ? PortError::Io : error();
    }
    d_->socket.flush();
    using namespace std::chrono;
    d_->lineBusyUntil = std::max(steady_clock::now(), d_->lineBusyUntil) +
                        microseconds(static_cast<std::int64_t>(characterTimeUs(d_->settings)) *
                                     static_cast<std::int64_t>(bytes.size()));
    return error();
}

int NetworkPort::bytesToWrite() {
    return d_->open ? static_cast<int>(d_->socket.bytesToWrite()) : 0;
}

int NetworkPort::bytesAvailable() {
    if (!d_->open) {
        return 0;
    }
    d_->pump();
    return static_cast<int>(d_->received.size());
}

std::vector<std::uint8_t> NetworkPort::readAll() {
    if (!d_->open) {
        return {};
    }
    d_->pump();
    return std::exchange(d_->received, {});
}

void NetworkPort::waitForInput(int ms) {
    if (!d_->open || ms <= 0) {
        return;
    }
    // Waits for bytes that were not there before, as a serial port's wait does: a reply wait
    // that has part of its answer calls again for the rest.
    const std::size_t before = d_->received.size();
    d_->pump();
    if (d_->received.size() == before && d_->socket.state() == QAbstractSocket::ConnectedState) {
        d_->socket.waitForReadyRead(ms);
        d_->pump();
    }
}

void NetworkPort::waitForOutput(int ms) {
    if (d_->open && d_->socket.bytesToWrite() > 0) {
        d_->socket.waitForBytesWritten(ms);
    }
}

PortError NetworkPort::error() const {
    if (!d_->open) {
        return d_->failure;
    }
    if (d_->lost()) {
        return PortError::HungUp;
    }
    return PortError::None;
}

std::string NetworkPort::errorText() const {
    if (!d_->open) {
        return d_->detail;
    }
    if (d_->lost()) {
        const auto why = d_->socket.error();
        if (why == QAbstractSocket::RemoteHostClosedError ||
            why == QAbstractSocket::UnknownSocketError) {
            return d_->where() + " closed the connection";
        }
        return d_->where() + ": " + d_->socket.errorString().toStdString();
    }
    return {};
}

ToolPort::ToolPort()
    : serialPort_(std::make_unique<SystemPort>()), networkPort_(std::make_unique<NetworkPort>()) {}

ToolPort::~ToolPort() = default;

void ToolPort::setPortName(const std::string& device) {
    name_ = device;
    serialPort_->setPortName(device);
    networkPort_->setPortName(device);
}

void ToolPort::setSettings(const LineSettings& settings) {
    serialPort_->setSettings(settings);
    networkPort_->setSettings(settings);
}

PortError ToolPort::open() {
    if (!active().isOpen()) {
        network_ = parseNetworkAddress(name_).has_value();
    }
    return active().open();
}

}  // namespace vfd::link

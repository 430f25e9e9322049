// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/network_host.h"

#include <QHostAddress>
#include <cctype>

#include "link/net_address.h"

namespace vfd::sim {

namespace {

using namespace link::telnet;

// The largest value a TCP port number can take; parseListenAddress refuses anything above it.
constexpr int kHighestTcpPort = 65535;

// The server's options: it takes the com-port option both ways, binary data and no go-ahead,
// and refuses the rest (echo above all: the display's line does not echo).
Options serverOptions() {
    return Options{{kComPortOption, kBinary, kSuppressGoAhead},
                   {kComPortOption, kBinary, kSuppressGoAhead}};
}

// The virtual display's receiver takes what a UART takes: 5 to 8 data bits, no, even or odd
// parity, one or two stop bits.
bool uartTakes(const link::LineSettings& s) {
    // Passed to serveComPort as the test of what a client may set the line to: a zero speed, any
    // parity other than none, even or odd, and one and a half stop bits are refused here.
    return s.baud > 0 &&
           (s.parity == link::Parity::None || s.parity == link::Parity::Even ||
            s.parity == link::Parity::Odd) &&
           s.stopBits != link::StopBits::OneAndHalf;
}

}  // namespace

// The last colon splits host from port, so "[::1]:5000" gives host "[::1]", which loses its
// brackets to become "::1". Text with no colon is all port, and the host stays at the default set
// in ListenAddress.
std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    ListenAddress address;
    std::string_view port = text;
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.starts_with('[') && host.ends_with(']')) {
            host = host.substr(1, host.size() - 2);
        }
        // ":5000" and "[]:5000" are refused rather than read as the default host.
        if (host.empty()) {
            return std::nullopt;
        }
        address.host = std::string(host);
    }
    // Five digits at most keeps the value below 100000, so the sum cannot overflow before the
    // range check; "65536" passes here and is refused below.
    if (port.empty() || port.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : port) {
        // The cast to unsigned char keeps isdigit defined for bytes above 0x7F; signs, spaces and
        // letters are all refused.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > kHighestTcpPort) {
        return std::nullopt;
    }
    address.port = value;
    return address;
}

NetworkHost::NetworkHost(FirmwareOptions options, Protocol protocol, QObject* parent)
    : DisplayHost(std::move(options), parent), protocol_(protocol), options_(serverOptions()) {
    connect(&server_, &QTcpServer::newConnection, this, &NetworkHost::serveNext);
}

// abort closes at once, without waiting for unsent data; client_ is a QPointer, so it reads null
// if the socket was already deleted.
NetworkHost::~NetworkHost() {
    if (client_ != nullptr) {
        client_->abort();
    }
}

// "localhost" is mapped by hand because setAddress takes only a numeric address. Port 0 lets the
// system choose, and listening() then reports the port it chose.
ListenStart NetworkHost::start(const ListenAddress& address) {
    const QString host = QString::fromStdString(address.host);
    QHostAddress bindTo;
    if (host == QLatin1String("localhost")) {
        bindTo = QHostAddress(QHostAddress::LocalHost);
    } else if (!bindTo.setAddress(host)) {
        return {"cannot listen on " + address.host +
                ": give an IP address of this computer, "
                "e.g. 127.0.0.1 or 0.0.0.0"};
    }
    if (!server_.listen(bindTo, static_cast<quint16>(address.port))) {
        return {"cannot listen on " +
                link::hostAndPort({link::NetworkAddress::Kind::Raw, address.host, address.port}) +
                ": " + server_.errorString().toStdString()};
    }
    return {};
}

std::string NetworkHost::listening() const {
    return link::hostAndPort({link::NetworkAddress::Kind::Raw,
                              server_.serverAddress().toString().toStdString(),
                              server_.serverPort()});
}

// Without a client, or in raw mode, the tool's end is taken to match the display. Otherwise line_
// holds what RFC 2217 set, turned into a parity letter, and anything but two stop bits is reported
// as one.
LineParameters NetworkHost::toolLine() const {
    if (protocol_ == Protocol::Raw || client_ == nullptr) {
        return displayLine();
    }
    char parity = 'n';
    if (line_.parity == link::Parity::Even) {
        parity = 'e';
    } else if (line_.parity == link::Parity::Odd) {
        parity = 'o';
    }
    return {line_.baud, line_.dataBits, parity, line_.stopBits == link::StopBits::Two ? 2 : 1};
}

void NetworkHost::serveNext() {
    // Only one client is served at a time: later connections wait in the server's queue until
    // clientGone calls this again.
    if (client_ != nullptr || !server_.hasPendingConnections()) {
        return;
    }
    QTcpSocket* next = server_.nextPendingConnection();
    client_ = next;
    // Low delay turns off the socket's coalescing of small writes, so short replies go out at
    // once.
    next->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    clientName_ =
        link::hostAndPort({link::NetworkAddress::Kind::Raw,
                           next->peerAddress().toString().toStdString(), next->peerPort()});
    // Fresh reader and option state, so a half-read command or options agreed with the previous
    // client do not carry over.
    reader_ = {};
    options_ = serverOptions();
    // A client that never sets the line finds it at the display's own settings, as on a line
    // that was last used at the right speed.
    const LineParameters own = displayLine();
    line_ = link::LineSettings{own.baud, link::Parity::None, own.dataBits, link::StopBits::One};
    newLine();
    connect(next, &QTcpSocket::readyRead, this, &NetworkHost::readClient);
    connect(next, &QTcpSocket::bytesWritten, this, &NetworkHost::resumeOutput);
    connect(next, &QTcpSocket::disconnected, this, &NetworkHost::clientGone);
    noteTrace(link::TraceEvent::Open, {}, "client " + clientName_);
    emit clientChanged(QString::fromStdString(clientName_));
    // Bytes that came before readyRead was connected would raise no signal of their own, so they
    // are read now.
    if (next->bytesAvailable() > 0) {
        readClient();
    }
}

void NetworkHost::readClient() {
    if (client_ == nullptr) {
        return;
    }
    const QByteArray bytes = client_->readAll();
    const std::span<const std::uint8_t> view(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    if (protocol_ == Protocol::Raw) {
        received(view);
        return;
    }
    std::vector<std::uint8_t> data;
    std::vector<Command> commands;
    // feed splits the telnet stream into plain data and commands, in one pass over the bytes just
    // read.
    reader_.feed(view, data, commands);
    for (const Command& command : commands) {
        // Option negotiation is answered from options_; subnegotiations for any option other than
        // the com-port option get no answer.
        if (command.verb != kSb) {
            write(options_.answer(command.verb, command.option));
        } else if (command.option == kComPortOption) {
            // The settings are compared before and after, so only a real change is traced.
            const link::LineSettings before = line_;
            write(serveComPort(command.payload, line_, uartTakes));
            if (line_ != before) {
                noteTrace(link::TraceEvent::Settings, {}, link::lineSettingsText(line_));
            }
        }
    }
    // The client may have gone while it was answered.
    if (client_ != nullptr) {
        received(data);
    }
}

void NetworkHost::write(const std::vector<std::uint8_t>& bytes) {
    if (client_ != nullptr && !bytes.empty()) {
        client_->write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<qint64>(bytes.size()));
    }
}

// outgoing is always emptied: QTcpSocket buffers whatever it cannot send at once. In RFC 2217 mode
// the bytes go through escaped() first.
void NetworkHost::sendToTool(std::vector<std::uint8_t>& outgoing) {
    if (client_ == nullptr) {
        outgoing.clear();
        return;
    }
    write(protocol_ == Protocol::Rfc2217 ? escaped(outgoing) : outgoing);
    outgoing.clear();
}

// The server keeps listening after this, so the next waiting client can still be served.
bool NetworkHost::dropLine() {
    if (client_ != nullptr) {
        // What has left goes out first; then the connection ends.
        client_->flush();
        client_->disconnectFromHost();
    }
    return true;
}

// The socket's signals are cut from this host before it is released. deleteLater is used because
// this runs from the socket's own disconnected signal; serveNext then takes the next waiting
// client, if there is one.
void NetworkHost::clientGone() {
    if (client_ == nullptr) {
        return;
    }
    noteTrace(link::TraceEvent::Close, {}, "client " + clientName_);
    client_->disconnect(this);
    client_->deleteLater();
    client_ = nullptr;
    clientName_.clear();
    emit clientChanged({});
    serveNext();
}

std::string NetworkHost::traceName() const {
    return (protocol_ == Protocol::Rfc2217 ? "rfc2217 " : "tcp ") + listening();
}

}  // namespace vfd::sim

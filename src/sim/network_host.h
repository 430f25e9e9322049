// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>

#include "link/line_settings.h"
#include "link/telnet.h"
#include "sim/display_host.h"

namespace vfd::sim {

// Where the virtual display listens on the network: the loopback address unless a host is given,
// so that nobody else on the network reaches it by accident.
struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 0;
};

// "5000" or "HOST:5000" ("[::1]:5000" for an IPv6 address); nothing for any other text.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

struct ListenStart {
    std::string error;  // empty when it listens; otherwise which address and the system's reason
    bool ok() const { return error.empty(); }
};

// The display reached over TCP, as a serial server would put a display on the network: raw
// (the bytes as they are, the line always at the display's own settings) or RFC 2217 (telnet,
// whose line settings the host takes as the tool's end of a wire, so a speed that does not match
// the display's garbles as it would on a cable). One client at a time; the next one waiting is
// served once the first hangs up, and whatever a client sends cannot end the host.
class NetworkHost : public DisplayHost {
    Q_OBJECT

public:
    enum class Protocol { Raw, Rfc2217 };

    NetworkHost(FirmwareOptions options, Protocol protocol, QObject* parent = nullptr);
    ~NetworkHost() override;

    ListenStart start(const ListenAddress& address);
    // "127.0.0.1:5000", as bound (the port the system chose for port 0).
    std::string listening() const;
    Protocol protocol() const { return protocol_; }
    bool hasClient() const { return client_ != nullptr; }

    LineParameters toolLine() const override;

signals:
    // A client came or went: "127.0.0.1:41234", empty when none is served.
    void clientChanged(const QString& client);

protected:
    void sendToTool(std::vector<std::uint8_t>& outgoing) override;
    bool dropLine() override;
    std::string traceName() const override;

private:
    void serveNext();
    void readClient();
    void clientGone();
    void write(const std::vector<std::uint8_t>& bytes);

    Protocol protocol_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    std::string clientName_;
    link::telnet::Reader reader_;
    link::telnet::Options options_;
    link::LineSettings line_;  // the tool's end, as RFC 2217 set it
};

}  // namespace vfd::sim

// SPDX-License-Identifier: GPL-3.0-or-later
// Network serial ports as bytes: their addresses, telnet and RFC 2217 both ways, and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/net_address.h"
#include "link/port_choice.h"
#include "link/telnet.h"
#include "link/trace.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"

namespace vfd::link {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

TEST(NetworkAddress, ReadsTheTwoKindsAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<NetworkAddress> want;
    };
    const Case cases[] = {
        {"rfc2217://127.0.0.1:4001",
         NetworkAddress{NetworkAddress::Kind::Rfc2217, "127.0.0.1", 4001}},
        {"RFC2217://pos-7.shop:2217",
         NetworkAddress{NetworkAddress::Kind::Rfc2217, "pos-7.shop", 2217}},
        {"socket://localhost:65535", NetworkAddress{NetworkAddress::Kind::Raw, "localhost", 65535}},
        {"socket://[::1]:5000", NetworkAddress{NetworkAddress::Kind::Raw, "::1", 5000}},
        {"socket://127.0.0.1", std::nullopt},    // no port
        {"socket://127.0.0.1:0", std::nullopt},  // not a port
        {"socket://127.0.0.1:65536", std::nullopt},
        {"rfc2217://:4001", std::nullopt},       // no host
        {"rfc2217://host:4001/", std::nullopt},  // a path
        {"rfc2217://host:4001?timeout=1", std::nullopt},
        {"rfc2217://ho st:4001", std::nullopt},
        {"telnet://host:23", std::nullopt},
        {"Com 3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseNetworkAddress(c.text), c.want) << c.text;
    }
    EXPECT_EQ(networkAddressText(*parseNetworkAddress("RFC2217://Host:7")), "rfc2217://Host:7");
    EXPECT_EQ(hostAndPort(*parseNetworkAddress("socket://[::1]:5000")), "[::1]:5000");
}

TEST(NetworkAddress, IsAPortOfTheListsWithItsLineParameters) {
    const PortLookup noFolder{"", [](const std::string&) { return false; }};
    const auto chosen = choosePort(" rfc2217://127.0.0.1:4001 ", "19200,n,8,1", noFolder);
    ASSERT_TRUE(chosen.choice);
    EXPECT_EQ(chosen.choice->device, "rfc2217://127.0.0.1:4001");
    EXPECT_EQ(chosen.choice->label, "rfc2217://127.0.0.1:4001");
    EXPECT_EQ(chosen.choice->settings.baud, 19200);
    EXPECT_EQ(choosePort("rfc2217://127.0.0.1", "9600,n,8,1", noFolder).failure.problem,
              PortProblem::NotAPort);
}

// Feeds `stream` to a reader in every cut into two reads, and checks the same comes out.
void expectSplit(const Bytes& stream, const Bytes& data, const std::vector<Command>& commands) {
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Reader reader;
        Bytes gotData;
        std::vector<Command> gotCommands;
        reader.feed(std::span(stream).first(cut), gotData, gotCommands);
        reader.feed(std::span(stream).subspan(cut), gotData, gotCommands);
        EXPECT_EQ(gotData, data) << "cut at " << cut;
        EXPECT_EQ(gotCommands, commands) << "cut at " << cut;
    }
}

TEST(Telnet, SplitsDataFromCommandsWhereverTheReadsAreCut) {
    // Data with a doubled 0xFF, an option, data, a subnegotiation whose value holds 0xFF, a NOP.
    const Bytes stream = {'A',  kIac, kIac,           'B', kIac, kWill, kComPortOption, 'C',
                          kIac, kSb,  kComPortOption, 101, 0x00, 0x00,  kIac,           kIac,
                          kIac, kSe,  kIac,           241, 'D'};
    expectSplit(stream, {'A', 0xFF, 'B', 'C', 'D'},
                {{kWill, kComPortOption, {}}, {kSb, kComPortOption, {101, 0x00, 0x00, 0xFF}}});
}

TEST(Telnet, CutsASubnegotiationThatNeverEnds) {
    Reader reader;
    Bytes data;
    std::vector<Command> commands;
    const Bytes start = {kIac, kSb, kComPortOption};
    reader.feed(start, data, commands);
    const Bytes noise(100'000, 0x41);
    reader.feed(noise, data, commands);
    const Bytes end = {kIac, kSe, 'Z'};
    reader.feed(end, data, commands);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].payload.size(), kLongestSubnegotiation);
    EXPECT_EQ(data, Bytes{'Z'});
}

TEST(Telnet, EscapesDataAndWrapsCommands) {
    EXPECT_EQ(escaped(Bytes{0x01, 0xFF, 0x02}), (Bytes{0x01, 0xFF, 0xFF, 0x02}));
    EXPECT_EQ(comPortCommand(kSetDataSize, Bytes{0xFF}),
              (Bytes{kIac, kSb, kComPortOption, kSetDataSize, 0xFF, 0xFF, kIac, kSe}));
}

// The answers of `to` to every three-byte option command in `from`.
Bytes answersTo(Options& to, const Bytes& from) {
    Bytes out;
    for (std::size_t i = 0; i + 2 < from.size(); i += 3) {
        const Bytes one = to.answer(from[i + 1], from[i + 2]);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

TEST(Telnet, OptionsAreAnsweredOnceAndRefusalsAreSeen) {
    Options client{{kComPortOption, kBinary}, {kBinary}};
    Options server{{kComPortOption, kBinary}, {kComPortOption, kBinary}};
    Bytes asked = client.ask(kWill, kComPortOption);
    const Bytes more = client.ask(kDo, kBinary);
    asked.insert(asked.end(), more.begin(), more.end());
    EXPECT_TRUE(client.ask(kWill, kComPortOption).empty()) << "asked twice";
    const Bytes answered = answersTo(server, asked);
    EXPECT_EQ(answered, (Bytes{kIac, kDo, kComPortOption, kIac, kWill, kBinary}));
    // The answers to requests need no answer back: the two sides fall silent.
    EXPECT_TRUE(answersTo(client, answered).empty());
    EXPECT_TRUE(client.weDo(kComPortOption));
    EXPECT_TRUE(client.theyDo(kBinary));
    EXPECT_TRUE(server.theyDo(kComPortOption));
    // The server asking again what is already on gets no answer either.
    EXPECT_TRUE(client.answer(kDo, kComPortOption).empty());

    // A plain telnet server without RFC 2217 refuses it, and the client can tell.
    Options plain{{}, {}};
    Options asking{{kComPortOption}, {}};
    const Bytes request = asking.ask(kWill, kComPortOption);
    EXPECT_EQ(plain.answer(request[1], request[2]), (Bytes{kIac, kDont, kComPortOption}));
    EXPECT_TRUE(asking.answer(kDont, kComPortOption).empty());
    EXPECT_TRUE(asking.refused(kComPortOption));
    // And echo, which would send the tool its own bytes back, is never taken up.
    EXPECT_EQ(asking.answer(kWill, kEcho), (Bytes{kIac, kDont, kEcho}));
}

TEST(Rfc2217, TheServerTakesTheClientsSettingsAndConfirmsThem) {
    const LineSettings wanted{19200, Parity::Even, 7, StopBits::Two};
    const Bytes requests = settingsRequests(wanted);
    Reader reader;
    Bytes data;
    std::vector<Command> commands;
    reader.feed(requests, data, commands);
    ASSERT_EQ(commands.size(), 4U);
    LineSettings line;  // 9600,n,8,1
    std::vector<SettingAnswer> answers;
    for (const Command& c : commands) {
        EXPECT_EQ(c.option, kComPortOption);
        const Bytes answer = serveComPort(c.payload, line);
        Reader back;
        Bytes none;
        std::vector<Command> replies;
        back.feed(answer, none, replies);
        ASSERT_EQ(replies.size(), 1U);
        answers.push_back(*readSettingAnswer(replies[0].payload));
    }
    EXPECT_EQ(line, wanted);
    for (const SettingAnswer& a : answers) {
        EXPECT_EQ(a.value, settingValue(wanted, a.command));
    }
}

TEST(Rfc2217, ASettingTheLineCannotTakeIsAnsweredWithTheLineAsItStands) {
    LineSettings line;
    auto onlyNinetySix = [](const LineSettings& s) { return s.baud == 9600; };
    const Bytes asked = {kSetBaudRate, 0x00, 0x00, 0x4B, 0x00};  // 19200
    const Bytes answer = serveComPort(asked, line, +onlyNinetySix);
    EXPECT_EQ(line.baud, 9600);
    EXPECT_EQ(answer, comPortCommand(kServerReply + kSetBaudRate, Bytes{0x00, 0x00, 0x25, 0x80}));
    // Zero asks; a parity RFC 2217 does not have is refused; a short value is no command at all.
    const Bytes asks = serveComPort(Bytes{kSetDataSize, 0}, line);
    EXPECT_EQ(asks, comPortCommand(kServerReply + kSetDataSize, Bytes{8}));
    serveComPort(Bytes{kSetParity, 9}, line);
    EXPECT_EQ(line.parity, Parity::None);
    EXPECT_TRUE(serveComPort(Bytes{kSetBaudRate, 0x25}, line).empty());
}

TEST(Trace, OneLineAnEventWithTimeHexAndCharacters) {
    // 2026-12-13 18:47:51.000042 UTC
    const std::int64_t at = 1'797'187'671LL * 1'000'000 + 42;
    const Bytes bytes = {0x1D, 0x49, 0x02, 'P', 0xFF};
    EXPECT_EQ(traceLine(at, "Com 3", TraceEvent::Write, bytes),
              "2026-12-13T18:47:51.000042Z  Com 3  write  5  1D 49 02 50 FF  |.I.P.|");
    EXPECT_EQ(traceLine(at, "rfc2217://h:1", TraceEvent::Open, {}, "9600,n,8,1"),
              "2026-12-13T18:47:51.000042Z  rfc2217://h:1  open  9600,n,8,1");
    EXPECT_EQ(traceLine(at, "Com 3", TraceEvent::OpenFailed, {}, "no such\ndevice"),
              "2026-12-13T18:47:51.000042Z  Com 3  open failed  no such device");
}

TEST(Trace, ThePortInsideDoesTheWorkAndEveryStepIsWritten) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vfd-trace-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    std::string why;
    auto log = TraceLog::open(file.string(), why);
    ASSERT_TRUE(log) << why;
    testing::FakeClock clock;
    testing::FakePort inner(clock);
    TracingPort port(inner, *log);
    port.setPortName("/dev/ttyUSB0");
    port.setSettings(LineSettings{});
    ASSERT_EQ(port.open(), PortError::None);
    const Bytes ask = {0x1B, 0xEE};
    port.write(ask);
    inner.feedReceived({0xAA, 0x41});
    EXPECT_EQ(port.readAll(), (Bytes{0xAA, 0x41}));
    EXPECT_TRUE(port.readAll().empty());  // nothing read, nothing written
    port.close();
    EXPECT_EQ(inner.writtenData(), ask);
    log.reset();

    std::vector<std::string> events;
    {
        // Read and closed before the file is removed: Windows removes no open file.
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string stamp, name, event;
            words >> stamp >> name >> event;
            events.push_back(event);
            EXPECT_EQ(name, "/dev/ttyUSB0");
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"settings", "open", "write", "read", "close"}));
    std::filesystem::remove(file);
}

TEST(Trace, AnExchangeKeptForARecordIsCapped) {
    ExchangeCapture capture(4);
    capture.record("p", TraceEvent::Settings, {}, "9600,n,8,1");
    capture.record("p", TraceEvent::Open, {}, "9600,n,8,1");
    capture.record("p", TraceEvent::Write, Bytes{0x01, 0x02, 0x03});
    capture.record("p", TraceEvent::Read, Bytes{0x04, 0x05, 0x06});
    capture.record("p", TraceEvent::Read, Bytes{0x07});
    capture.record("p", TraceEvent::Close);
    EXPECT_EQ(capture.text(),
              "open 9600,n,8,1; write 01 02 03; read 04; close; ... 3 more bytes not kept");
    capture.clear();
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace vfd::link

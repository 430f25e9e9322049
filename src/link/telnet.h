// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "link/line_settings.h"

// Telnet as RFC 2217 uses it to carry a serial port over TCP: the data stream with 0xFF doubled,
// option negotiation, and the com-port option's subnegotiations that set the line. Pure byte
// code, shared by the tools' network port (the client) and the virtual display (the server).
namespace vfd::link::telnet {

inline constexpr std::uint8_t kIac = 0xFF;
inline constexpr std::uint8_t kDont = 0xFE;
inline constexpr std::uint8_t kDo = 0xFD;
inline constexpr std::uint8_t kWont = 0xFC;
inline constexpr std::uint8_t kWill = 0xFB;
inline constexpr std::uint8_t kSb = 0xFA;
inline constexpr std::uint8_t kSe = 0xF0;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// The com-port option's commands as a client sends them; the server answers each with the same
// code plus kServerReply.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kFlowControlSuspend = 8;
inline constexpr std::uint8_t kFlowControlResume = 9;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerReply = 100;

// A subnegotiation longer than this is nobody's com-port command: it is cut, so that a peer's
// noise cannot make the reader hold on to ever more bytes.
inline constexpr std::size_t kLongestSubnegotiation = 64;

// One telnet command out of the stream: an option verb (kWill, kWont, kDo, kDont) with its
// option, or a subnegotiation (kSb) with its option and payload, 0xFF undoubled.
struct Command {
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const Command&) const = default;
};

// Splits what arrives into the serial data and the telnet commands, across any cut between
// reads. Commands it does not know (NOP, go-ahead, break) are dropped.
class Reader {
public:
    void feed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data,
              std::vector<Command>& commands);

private:
    enum class State { Data, Iac, Verb, SbOption, SbData, SbIac };
    State state_ = State::Data;
    Command command_;
};

// Serial data for the stream: every 0xFF doubled.
std::vector<std::uint8_t> escaped(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> optionCommand(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION code value IAC SE, the value escaped.
std::vector<std::uint8_t> comPortCommand(std::uint8_t code, std::span<const std::uint8_t> value);

// The negotiation of one side. `ours` are the options this side will perform when asked (DO is
// answered WILL), `theirs` those it lets the other side perform (WILL is answered DO); everything
// else is refused. Each request is answered once, so two sides never loop.
class Options {
public:
    Options(std::initializer_list<std::uint8_t> ours, std::initializer_list<std::uint8_t> theirs);

    // This side asks first: kWill or kDo an option. Returns the bytes to send.
    std::vector<std::uint8_t> ask(std::uint8_t verb, std::uint8_t option);
    // The answer to the other side's verb, empty when none is due.
    std::vector<std::uint8_t> answer(std::uint8_t verb, std::uint8_t option);

    bool weDo(std::uint8_t option) const { return local_[option] == State::On; }
    bool theyDo(std::uint8_t option) const { return remote_[option] == State::On; }
    // The other side answered our request for it with DONT or WONT.
    bool refused(std::uint8_t option) const {
        return local_[option] == State::Refused || remote_[option] == State::Refused;
    }

private:
    enum class State : std::uint8_t { Off, Asked, On, Refused };
    std::array<bool, 256> mayLocal_{};
    std::array<bool, 256> mayRemote_{};
    std::array<State, 256> local_{};
    std::array<State, 256> remote_{};
};

// The client's four requests that set the server's line: speed, data bits, parity, stop bits.
std::vector<std::uint8_t> settingsRequests(const LineSettings& settings);

// A server's answer to one of those requests, as the line now stands.
struct SettingAnswer {
    std::uint8_t command = 0;  // kSetBaudRate ... kSetStopSize (without kServerReply)
    std::uint32_t value = 0;
};
std::optional<SettingAnswer> readSettingAnswer(std::span<const std::uint8_t> payload);
// The value a request for `command` carries for `settings`.
std::uint32_t settingValue(const LineSettings& settings, std::uint8_t command);

// The server's side: applies one com-port command to the line and gives the answer to send
// (nothing for the commands that want none). A value the line cannot take leaves it as it was,
// and the answer says how it stands, as RFC 2217 has a server do. `takes` says which settings the
// server's line can have.
std::vector<std::uint8_t> serveComPort(std::span<const std::uint8_t> payload,
                                       LineSettings& settings,
                                       bool (*takes)(const LineSettings&) = nullptr);

}  // namespace vfd::link::telnet

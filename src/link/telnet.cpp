// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/telnet.h"

namespace vfd::link::telnet {

namespace {

// RFC 2217's numbers for parity and stop bits.
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kParityOdd = 2;
constexpr std::uint8_t kParityEven = 3;
constexpr std::uint8_t kParityMark = 4;
constexpr std::uint8_t kParitySpace = 5;
constexpr std::uint8_t kStopOne = 1;
constexpr std::uint8_t kStopTwo = 2;
constexpr std::uint8_t kStopOneAndHalf = 3;

// Turns an RFC 2217 parity number back into a Parity; any other number gives nullopt, and
// serveComPort then treats the request as invalid and keeps the line's current parity.
std::optional<Parity> parityOf(std::uint32_t value) {
    switch (value) {
        case kParityNone:
            return Parity::None;
        case kParityOdd:
            return Parity::Odd;
        case kParityEven:
            return Parity::Even;
        case kParityMark:
            return Parity::Mark;
        case kParitySpace:
            return Parity::Space;
        default:
            return std::nullopt;
    }
}

// Turns an RFC 2217 stop-size number back into StopBits; note that one and a half is 3, after two.
// Any other number gives nullopt.
std::optional<StopBits> stopBitsOf(std::uint32_t value) {
    switch (value) {
        case kStopOne:
            return StopBits::One;
        case kStopTwo:
            return StopBits::Two;
        case kStopOneAndHalf:
            return StopBits::OneAndHalf;
        default:
            return std::nullopt;
    }
}

// The wire form of a setting's value: the speed goes as four bytes, most significant first, and
// every other setting as its low byte alone. For example, 115200 (0x0001C200) becomes 00 01 C2 00.
// readSettingAnswer and serveComPort rebuild the number by shifting in one byte at a time.
std::vector<std::uint8_t> valueBytes(std::uint8_t command, std::uint32_t value) {
    if (command == kSetBaudRate) {
        return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    }
    return {static_cast<std::uint8_t>(value)};
}

}  // namespace

// A byte-at-a-time state machine whose position is kept in state_ and command_ between calls. An
// IAC at the end of one read therefore still pairs with the byte that opens the next read. Results
// are appended to the caller's vectors, which are never cleared here.
void Reader::feed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data,
                  std::vector<Command>& commands) {
    for (const std::uint8_t b : bytes) {
        switch (state_) {
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else {
                    data.push_back(b);
                }
                break;
            case State::Iac:
                if (b == kIac) {
                    data.push_back(b);
                    state_ = State::Data;
                } else if (b >= kWill) {
                    command_ = Command{b, 0, {}};
                    state_ = State::Verb;
                } else if (b == kSb) {
                    command_ = Command{kSb, 0, {}};
                    state_ = State::SbOption;
                } else {
                    state_ = State::Data;
                }
                break;
            case State::Verb:
                command_.option = b;
                // command_ is moved out here and reassigned when the next command starts, so its
                // moved-from state is never read.
                commands.push_back(std::move(command_));
                state_ = State::Data;
                break;
            case State::SbOption:
                command_.option = b;
                state_ = State::SbData;
                break;
            case State::SbData:
                if (b == kIac) {
                    state_ = State::SbIac;
                } else if (command_.payload.size() < kLongestSubnegotiation) {
                    command_.payload.push_back(b);
                }
                break;
            case State::SbIac:
                if (b == kSe) {
                    commands.push_back(std::move(command_));
                    state_ = State::Data;
                } else {
                    // A doubled 0xFF is a payload byte; anything else ends a broken one.
                    if (b == kIac && command_.payload.size() < kLongestSubnegotiation) {
                        command_.payload.push_back(b);
                    }
                    // A broken subnegotiation is abandoned without being reported, and the byte
                    // after its IAC is discarded rather than taken as data.
                    state_ = b == kIac ? State::SbData : State::Data;
                }
                break;
        }
    }
}

// The reserve is only a lower bound: each 0xFF grows the output by one. For example, {0x41, 0xFF}
// becomes {0x41, 0xFF, 0xFF}.
std::vector<std::uint8_t> escaped(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == kIac) {
            out.push_back(kIac);
        }
    }
    return out;
}

std::vector<std::uint8_t> optionCommand(std::uint8_t verb, std::uint8_t option) {
    return {kIac, verb, option};
}

// Only the value is escaped; the code is sent as it is. For example, a speed of 9600 gives FF FA
// 2C 01 00 00 25 80 FF F0.
std::vector<std::uint8_t> comPortCommand(std::uint8_t code, std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out{kIac, kSb, kComPortOption, code};
    const std::vector<std::uint8_t> body = escaped(value);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

// Options not listed stay refused, because the arrays are zero-initialised (false). Every option's
// state starts at Off, the enum's first value.
Options::Options(std::initializer_list<std::uint8_t> ours,
                 std::initializer_list<std::uint8_t> theirs) {
    for (const std::uint8_t o : ours) {
        mayLocal_[o] = true;
    }
    for (const std::uint8_t o : theirs) {
        mayRemote_[o] = true;
    }
}

// kWill asks about our own side and any other verb about theirs. A request that is pending or
// already agreed sends nothing. An option the other side refused goes back to Asked and is sent
// again.
std::vector<std::uint8_t> Options::ask(std::uint8_t verb, std::uint8_t option) {
    auto& state = verb == kWill ? local_[option] : remote_[option];
    if (state == State::On || state == State::Asked) {
        return {};
    }
    state = State::Asked;
    return optionCommand(verb, option);
}

// DO and DONT are about what this side performs, so they are answered WILL or WONT. WILL and WONT
// are about the other side, so they are answered DO or DONT.
std::vector<std::uint8_t> Options::answer(std::uint8_t verb, std::uint8_t option) {
    const bool forUs = verb == kDo || verb == kDont;
    auto& state = forUs ? local_[option] : remote_[option];
    const bool may = forUs ? mayLocal_[option] : mayRemote_[option];
    const std::uint8_t yes = forUs ? kWill : kDo;
    const std::uint8_t no = forUs ? kWont : kDont;
    if (verb == kDo || verb == kWill) {
        // A request for an option that is not allowed is refused once. A repeat while it stands
        // refused gets no reply, so two sides that both refuse do not trade refusals for ever.
        if (!may) {
            if (state == State::Refused) {
                return {};
            }
            state = State::Refused;
            return optionCommand(no, option);
        }
        // When this side had asked, the other side's verb is the acceptance and needs no reply; an
        // option already on needs none either. Otherwise the answer agrees. For example, DO BINARY
        // with kBinary in `ours` and the option off returns FF FB 00.
        const bool asked = state == State::Asked;
        const bool on = state == State::On;
        state = State::On;
        return asked || on ? std::vector<std::uint8_t>{} : optionCommand(yes, option);
    }
    // DONT or WONT: a request of ours refused, or an option switched off.
    const bool wasOn = state == State::On;
    // A pending request of ours that the other side turns down becomes Refused, so refused() can
    // report it. A reply is sent only when the option had been on, to confirm it is now off.
    state = state == State::Asked ? State::Refused : State::Off;
    return wasOn ? optionCommand(no, option) : std::vector<std::uint8_t>{};
}

// Speed and data bits go out as the numbers they are, while parity and stop bits go through the
// RFC numbers. Commands that are not line settings give 0, which a server reads as a question
// about the current setting.
std::uint32_t settingValue(const LineSettings& settings, std::uint8_t command) {
    switch (command) {
        case kSetBaudRate:
            return static_cast<std::uint32_t>(settings.baud);
        case kSetDataSize:
            return static_cast<std::uint32_t>(settings.dataBits);
        case kSetParity:
            switch (settings.parity) {
                case Parity::Odd:
                    return kParityOdd;
                case Parity::Even:
                    return kParityEven;
                case Parity::Mark:
                    return kParityMark;
                case Parity::Space:
                    return kParitySpace;
                case Parity::None:
                    break;
            }
            return kParityNone;
        case kSetStopSize:
            switch (settings.stopBits) {
                case StopBits::Two:
                    return kStopTwo;
                case StopBits::OneAndHalf:
                    return kStopOneAndHalf;
                case StopBits::One:
                    break;
            }
            return kStopOne;
        default:
            return 0;
    }
}

// Four subnegotiations sent back to back in a fixed order: speed, data size, parity, stop size.
std::vector<std::uint8_t> settingsRequests(const LineSettings& settings) {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t command : {kSetBaudRate, kSetDataSize, kSetParity, kSetStopSize}) {
        const std::vector<std::uint8_t> one =
            comPortCommand(command, valueBytes(command, settingValue(settings, command)));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The first byte must be a reply code from 101 to 104. A speed reply holds 5 bytes and the others
// 2; any other length gives nullopt. For example, {101, 0x00, 0x01, 0xC2, 0x00} gives command 1
// with value 115200.
std::optional<SettingAnswer> readSettingAnswer(std::span<const std::uint8_t> payload) {
    if (payload.empty() || payload[0] < kServerReply + kSetBaudRate ||
        payload[0] > kServerReply + kSetStopSize) {
        return std::nullopt;
    }
    SettingAnswer answer;
    answer.command = static_cast<std::uint8_t>(payload[0] - kServerReply);
    const std::size_t want = answer.command == kSetBaudRate ? 4 : 1;
    if (payload.size() != want + 1) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i <= want; ++i) {
        answer.value = answer.value << 8 | payload[i];
    }
    return answer;
}

// `payload` is a com-port subnegotiation's payload: the command code followed by its value. An
// empty payload gets no answer.
std::vector<std::uint8_t> serveComPort(std::span<const std::uint8_t> payload,
                                       LineSettings& settings, bool (*takes)(const LineSettings&)) {
    if (payload.empty()) {
        return {};
    }
    const std::uint8_t command = payload[0];
    const std::span<const std::uint8_t> value = payload.subspan(1);
    if (command >= kSetBaudRate && command <= kSetStopSize) {
        const std::size_t want = command == kSetBaudRate ? 4 : 1;
        // A setting request with the wrong value length gets no answer at all and changes nothing.
        if (value.size() != want) {
            return {};
        }
        std::uint32_t asked = 0;
        for (const std::uint8_t b : value) {
            asked = asked << 8 | b;
        }
        // Zero asks how the line stands and changes nothing.
        if (asked != 0) {
            // The change is tried on a copy and kept only if the value is in range and `takes`
            // accepts the whole line. In every case the reply carries the setting as it now
            // stands. For example, a data size of 9 is refused, and the reply is 102 with the
            // current data bits.
            LineSettings next = settings;
            bool valid = true;
            if (command == kSetBaudRate) {
                valid = asked <= 4'000'000;
                next.baud = static_cast<int>(asked);
            } else if (command == kSetDataSize) {
                valid = asked >= 5 && asked <= 8;
                next.dataBits = static_cast<int>(asked);
            } else if (command == kSetParity) {
                const auto parity = parityOf(asked);
                valid = parity.has_value();
                next.parity = parity.value_or(settings.parity);
            } else {
                const auto stop = stopBitsOf(asked);
                valid = stop.has_value();
                next.stopBits = stop.value_or(settings.stopBits);
            }
            if (valid && (takes == nullptr || takes(next))) {
                settings = next;
            }
        }
        return comPortCommand(static_cast<std::uint8_t>(command + kServerReply),
                              valueBytes(command, settingValue(settings, command)));
    }
    switch (command) {
        // A line with no modem lines and no flow control takes these as done and says so.
        case kSetControl:
        case kSetLineStateMask:
        case kSetModemStateMask:
        case kPurgeData:
            // The value is echoed back unchanged. Flow-control suspend and resume, like unknown
            // codes, fall to the default and get no reply.
            return comPortCommand(static_cast<std::uint8_t>(command + kServerReply), value);
        default:
            return {};
    }
}

}  // namespace vfd::link::telnet

// SPDX-License-Identifier: GPL-3.0-or-later
// What arrives from a network serial port, on either side: the telnet stream read in two parts
// cut where the first byte says, every command answered as the tools' client and the virtual
// display's server answer it, and the com-port commands applied to a line.
//
// Input: the cut, then the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "link/line_settings.h"
#include "link/telnet.h"

namespace {

using namespace vfd::link;
using namespace vfd::link::telnet;

bool sound(const LineSettings& s) {
    return s.baud >= 0 && s.baud <= 4'000'000 && s.dataBits >= 5 && s.dataBits <= 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vfd::fuzz::InputReader in(data, size);
    const std::size_t cut = in.byte();
    const std::span<const std::uint8_t> stream = in.rest();

    Reader reader;
    std::vector<std::uint8_t> received;
    std::vector<Command> commands;
    const std::size_t first = cut < stream.size() ? cut : stream.size();
    reader.feed(stream.first(first), received, commands);
    reader.feed(stream.subspan(first), received, commands);
    // Nothing is made up: the data and the commands come out of the bytes that went in.
    FUZZ_CHECK(received.size() <= stream.size());

    Options client{{kComPortOption, kBinary, kSuppressGoAhead}, {kBinary, kSuppressGoAhead}};
    Options server{{kComPortOption, kBinary, kSuppressGoAhead},
                   {kComPortOption, kBinary, kSuppressGoAhead}};
    LineSettings line;
    for (const Command& c : commands) {
        FUZZ_CHECK(c.payload.size() <= kLongestSubnegotiation);
        if (c.verb != kSb) {
            // Each side answers a verb with at most one option command of its own.
            FUZZ_CHECK(client.answer(c.verb, c.option).size() <= 3);
            FUZZ_CHECK(server.answer(c.verb, c.option).size() <= 3);
            continue;
        }
        const std::vector<std::uint8_t> answer = serveComPort(c.payload, line);
        FUZZ_CHECK(sound(line));
        // An answer is one well-formed subnegotiation that reads back as itself.
        if (!answer.empty()) {
            Reader back;
            std::vector<std::uint8_t> none;
            std::vector<Command> again;
            back.feed(answer, none, again);
            FUZZ_CHECK(none.empty() && again.size() == 1 && again[0].option == kComPortOption);
        }
        (void)readSettingAnswer(c.payload);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/settings_file.h"

#include <algorithm>

namespace vfd::device {

ParsedSettings parseSettingsBytes(std::span<const std::uint8_t> bytes) {
    ParsedSettings result;
    // Shorter input is refused with its byte count. Longer input is accepted; its extra bytes are
    // not read here, and formatSettingsFile keeps them.
    if (bytes.size() < static_cast<std::size_t>(kSettingsFileSize)) {
        result.error = std::string(kNotASettingsFile) + " (it holds " +
                       std::to_string(bytes.size()) + " bytes; a settings file has " +
                       std::to_string(kSettingsFileSize) + ")";
        return result;
    }
    BodyBytes body{};
    std::copy_n(bytes.begin(), kSettingsFileSize, body.begin());
    result.body = body;
    return result;
}

const OptionList& listAt(int imageIndex) {
    // Any index other than the four named cases, kPassthru included, gets the pass-through list.
    switch (imageIndex) {
        case image_index::kStandby:
            return kStandbyList;
        case image_index::kLineSpeed:
            return kBaudRateList;
        case image_index::kCharSet:
            return kCharList;
        case image_index::kCommand:
            return kCommandList;
        default:
            return kPassthruList;
    }
}

std::optional<int> firstBadListByte(const BodyBytes& body) {
    // The order of kListBytes decides which bad byte is reported when there are several; stand-by
    // is skipped as the header explains.
    for (const int index : kListBytes) {
        if (index != image_index::kStandby && !listAt(index).has(bodyByte(body, index))) {
            return index;
        }
    }
    return std::nullopt;
}

std::string listByteProblem(const BodyBytes& body) {
    const auto bad = firstBadListByte(body);
    if (!bad) {
        return {};
    }
    // Counted from 1, as a person counts the bytes of a file; the list by the caption the window
    // gives it.
    const OptionList& list = listAt(*bad);
    // bodyOffset gives the zero-based file offset, and +1 makes it the count a person uses; the
    // range given runs to size() - 1, for example 15 for the 16-entry character list.
    return std::string(kNotASettingsFile) + " (byte " + std::to_string(bodyOffset(*bad) + 1) +
           " of the file, " + std::string(list.caption) + ", is " +
           std::to_string(bodyByte(body, *bad)) + "; the list has 0 to " +
           std::to_string(list.size() - 1) + ")";
}

std::vector<std::uint8_t> formatSettingsFile(const BodyBytes& body,
                                             std::span<const std::uint8_t> old) {
    std::vector<std::uint8_t> bytes(body.begin(), body.end());
    // An old file of 130 bytes gives the 126-byte body followed by its last 4 bytes; an old file
    // that is empty or no longer than the body gives the body alone.
    if (old.size() > body.size()) {
        bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(body.size()),
                     old.end());
    }
    return bytes;
}

}  // namespace vfd::device

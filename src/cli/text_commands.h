// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "device/settings_image.h"

namespace vfd::cli {

// The bytes that clear a display running `emulation` and put one or two lines on it, each line
// from the start of its row, in that emulation's own commands: EPSON's US $ means nothing to a
// display in CD5220 emulation, which runs the two lines together on the upper row. Each line is
// at most a row long, in the display's own character codes.
std::vector<std::uint8_t> textCommands(device::Emulation emulation,
                                       const std::vector<std::vector<std::uint8_t>>& lines);

}  // namespace vfd::cli

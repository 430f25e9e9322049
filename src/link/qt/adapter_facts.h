// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "link/port_catalog.h"

namespace vfd::link {

// What QSerialPortInfo knows of the serial port at `device` (Linux: its path; Windows: COMn or
// \\.\COMn); nothing when the system lists no serial port there.
std::optional<AdapterFacts> systemAdapterFacts(const std::string& device);

// The same, asking the system once and remembering what it said: the system reads sysfs for
// every tty at each look.
AdapterFactsSource rememberedSystemAdapterFacts();

}  // namespace vfd::link

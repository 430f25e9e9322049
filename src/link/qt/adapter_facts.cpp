// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/qt/adapter_facts.h"

#include <QSerialPortInfo>
#include <map>
#include <memory>

namespace vfd::link {

namespace {

std::string toStd(const QString& text) {
    return text.toStdString();
}

// True when any of the port's names equals the device text; "\\.\COM3" matches a port whose name
// is COM3 by prefixing that name.
bool names(const QSerialPortInfo& info, const std::string& device) {
    // Linux names a port by its device path; Windows by COMn, which \\.\COMn names too.
    const QString d = QString::fromStdString(device);
    return info.systemLocation() == d || info.portName() == d ||
           QStringLiteral("\\\\.\\") + info.portName() == d;
}

AdapterFacts factsOf(const QSerialPortInfo& info) {
    return {toStd(info.description()), toStd(info.manufacturer()), toStd(info.serialNumber())};
}

}  // namespace

// Asks the system for its port list anew at each call and gives the facts of the first listed port
// that matches.
std::optional<AdapterFacts> systemAdapterFacts(const std::string& device) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (names(info, device)) {
            return factsOf(info);
        }
    }
    return std::nullopt;
}

AdapterFactsSource rememberedSystemAdapterFacts() {
    // Held through a shared pointer so every copy of the returned callable reads and fills one
    // list; it stays unset until the first call, and ports that appear later are not seen.
    auto ports = std::make_shared<std::optional<QList<QSerialPortInfo>>>();
    return [ports](const std::string& device) -> std::optional<AdapterFacts> {
        if (!*ports) {
            *ports = QSerialPortInfo::availablePorts();
        }
        for (const QSerialPortInfo& info : **ports) {
            if (names(info, device)) {
                return factsOf(info);
            }
        }
        return std::nullopt;
    };
}

}  // namespace vfd::link

// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QComboBox>

#include "config/config_window.h"
#include "ui/program_options.h"

namespace {

// Every option zoravel takes: --help and the check of the command line are made from this table.
constexpr vfd::ui::Option kOptions[] = {
    {"port", "PORT",
     "The port the window starts with, \"Com n\", a device path or a network port "
     "rfc2217://HOST:PORT or socket://HOST:PORT (default: Com 1)."},
    {"trace", "FILE",
     "Write every exchange on the port to FILE: time stamps and the bytes each way in "
     "hexadecimal."},
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vfd::ui::answerCommandLine(
            argc, argv,
            {"zoravel",
             "The configuration tool for two-line VFD customer displays: edits everything a "
             "display stores, downloads it into a display over a serial port, reads it back, and "
             "saves and loads it as a .vfd file.",
             VFD_VERSION, kOptions})) {
        return *done;
    }
    bool traceFailed = false;
    const auto trace = vfd::ui::traceFromCommandLine(argc, argv, "zoravel", traceFailed);
    if (traceFailed) {
        return 2;
    }
    QApplication app(argc, argv);
    vfd::config::ConfigWindowServices services;
    services.trace = trace.get();
    vfd::config::ConfigWindow window(std::move(services));
    // The virtual display, or an adapter on a bench, may have another number than Com 1.
    if (const auto port = vfd::ui::optionValue(argc, argv, "port")) {
        window.findChild<QComboBox*>(QStringLiteral("Comm"))
            ->setEditText(QString::fromLocal8Bit(port->c_str()));
    }
    window.show();
    return app.exec();
}

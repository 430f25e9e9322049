// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tool_services.h"

#include <QDate>

#include "link/qt/network_port.h"
#include "link/qt/qt_clock.h"

namespace vfd::ui {

namespace {
// Picks the service a window works with: a supplied one is returned as it is and `owned` stays
// empty; otherwise a `Real` is built from `args`, kept in `owned`, and the returned pointer lives
// exactly as long as that slot.
template <class Interface, class Real, class... Args>
Interface* given(Interface* supplied, std::unique_ptr<Interface>& owned, Args&&... args) {
    if (supplied != nullptr) {
        return supplied;
    }
    owned = std::make_unique<Real>(std::forward<Args>(args)...);
    return owned.get();
}
}  // namespace

// Each own* pointer is declared before the raw pointer it feeds, so it is already constructed when
// `given` writes into it during the raw pointer's initialisation; reordering the members would
// assign to an unconstructed slot.
ResolvedServices::ResolvedServices(ToolServices services, QWidget* dialogParent,
                                   const QString& programName)
    : dialogs_(given<OperatorDialogs, QtOperatorDialogs>(services.dialogs, ownDialogs_,
                                                         dialogParent, programName)),
      port_(given<link::Port, link::ToolPort>(services.port, ownPort_)),
      clock_(given<link::Clock, link::QtClock>(services.clock, ownClock_)),
      today_(std::move(services.today)),
      ports_(services.ports.folder.empty() && !services.ports.exists ? link::systemPortLookup()
                                                                     : std::move(services.ports)) {
    // With a trace, `port_` is moved onto a TracingPort wrapped around the chosen port, so
    // everything that reaches the port through port() is traced, while the wrapped port stays in
    // `ownPort_` or with the caller.
    if (services.trace != nullptr) {
        tracingPort_ = std::make_unique<link::TracingPort>(*port_, *services.trace);
        port_ = tracingPort_.get();
    }
}

// The body runs before any member is destroyed, so a tracing wrapper is still alive and the close
// itself passes through the trace.
ResolvedServices::~ResolvedServices() {
    closePort();
}

// Without an injected source, the system's local date is read again on each call.
device::Date ResolvedServices::today() const {
    if (today_) {
        return today_();
    }
    const QDate date = QDate::currentDate();
    return device::Date{date.year(), date.month(), date.day()};
}

// Only an open port is closed, so a second call, as from the destructor after an earlier
// closePort, does nothing.
void ResolvedServices::closePort() const {
    if (port_->isOpen()) {
        port_->close();
    }
}

}  // namespace vfd::ui

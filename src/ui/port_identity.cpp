// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/port_identity.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStringList>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "link/net_address.h"
#include "link/qt/adapter_facts.h"

namespace vfd::ui {

namespace {

namespace fs = std::filesystem;

const QString kSeparator = QStringLiteral(" \u00B7 ");

QString fromPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

}  // namespace

QString portIdentityText(const QString& portText, const link::PortLookup& lookup,
                         const AdapterFactsSource& facts) {
    const QString trimmed = portText.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("no port chosen");
    }
    // A port on the network is named by its address; nothing is connected to only to name it.
    if (const auto address = link::parseNetworkAddress(trimmed.toStdString())) {
        const QString where = fromPath(link::hostAndPort(*address));
        return address->kind == link::NetworkAddress::Kind::Rfc2217
                   ? QStringLiteral("serial server at %1 (RFC 2217)").arg(where)
                   : QStringLiteral("serial server at %1 (raw TCP)").arg(where);
    }
    const auto resolved = link::resolvePortText(trimmed.toStdString(), lookup);
    if (!resolved) {
        const auto number = link::parseComName(trimmed.toStdString());
        const std::string ended = number ? link::endedDisplayLink(*number, lookup) : std::string();
        return ended.empty()
                   ? QStringLiteral("not a port name")
                   : fromPath(ended) + QStringLiteral(": left by a virtual display that has ended");
    }
    const std::string& device = *resolved;
    const bool exists = lookup.exists ? lookup.exists(device) : link::deviceExists(device);
    const QString noDevice = QStringLiteral(": no such device");
    if (!exists) {
        return fromPath(device) + noDevice;
    }

    // A link (the port folder's, or a /dev/serial/by-id name typed in) stands for its device.
    const auto behind = link::deviceBehind(device);
    if (!behind) {
        std::error_code ec;
        const fs::path pointsAt = fs::read_symlink(device, ec);
        return fromPath(ec ? device : pointsAt.string()) + noDevice;
    }
    const std::string& target = *behind;

    // A running virtual display holds the lock beside its link; a pseudo-terminal linked in by
    // hand, or typed as a path, is only a pseudo-terminal.
    if (link::isPseudoTerminal(target)) {
        const bool display = !lookup.folder.empty() && device.starts_with(lookup.folder + "/") &&
                             link::portLinkKind(device) == link::PortLink::Display;
        return fromPath(target) + (display ? QStringLiteral(" (virtual display)")
                                           : QStringLiteral(" (pseudo-terminal)"));
    }

    QStringList parts = {fromPath(target)};
    const AdapterFactsSource& source = facts ? facts : AdapterFactsSource(link::systemAdapterFacts);
    if (const auto known = source(target)) {
        for (const std::string& field :
             {known->description, known->manufacturer, known->serialNumber}) {
            if (const QString shown = fromPath(field).trimmed(); !shown.isEmpty()) {
                parts << shown;
            }
        }
    }
    return parts.join(kSeparator);
}

PortIdentityLine::PortIdentityLine(QComboBox* list, link::PortLookup lookup, QWidget* parent,
                                   AdapterFactsSource facts)
    : QLabel(parent),
      list_(list),
      lookup_(std::move(lookup)),
      facts_(facts ? std::move(facts) : AdapterFactsSource(link::systemAdapterFacts)) {
    setObjectName(QStringLiteral("PortDevice"));
    setTextFormat(Qt::PlainText);
    // One line whatever the text: a long port-folder path that wrapped would move every control
    // below it, and a click aimed at the old place would miss. A text too long for the line
    // loses its middle on the screen; the tooltip and the accessible description carry it whole.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom());
    connect(list_, &QComboBox::currentTextChanged, this, &PortIdentityLine::refresh);
    refresh();
}

void PortIdentityLine::refresh() {
    // Asking the system for its serial ports reads sysfs for every tty and takes milliseconds,
    // and the list's text changes many times while a window is built: what it said of a device
    // is kept until the window comes to the front again.
    const AdapterFactsSource cached = [this](const std::string& device) {
        auto known = known_.find(device);
        if (known == known_.end()) {
            known = known_.emplace(device, facts_(device)).first;
        }
        return known->second;
    };
    const QString line = portIdentityText(list_->currentText(), lookup_, cached);
    if (line == text() && !accessibleName().isEmpty()) {
        return;
    }
    setText(line);
    setToolTip(line);
    setAccessibleDescription(line);
    // The separator dot is read aloud by some screen readers; a comma is a pause in all.
    setAccessibleName(QStringLiteral("Port device: ") +
                      QString(line).replace(kSeparator, QStringLiteral(", ")));
}

QSize PortIdentityLine::minimumSizeHint() const {
    return {0, height()};
}

void PortIdentityLine::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(room, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
}

void PortIdentityLine::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (watchedWindow_ != window()) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    refresh();
}

bool PortIdentityLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowActivate) {
        // The first activation follows the window's first show at once: what was just asked is
        // still true then.
        if (activatedBefore_) {
            known_.clear();
        }
        activatedBefore_ = true;
        refresh();
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace vfd::ui

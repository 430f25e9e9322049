// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessible_keys.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QCheckBox>

#include "ui/widgets.h"

namespace vfd::ui {

namespace {

// Once the factory below is installed, Qt uses this interface for each check box. It reports the
// box's check state, its caption as a name, a toggle action that clicks it, and the box's shortcut
// as that action's key binding.
class CheckBoxWithKey : public QAccessibleWidget {
public:
    explicit CheckBoxWithKey(QCheckBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box()->checkState() == Qt::Checked;
        // A tri-state box in its partial state reports "mixed", and then neither checked nor
        // unchecked.
        s.checkStateMixed = box()->checkState() == Qt::PartiallyChecked;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // The caption is the name only when no accessible name was set on the box; plainCaption
        // turns the caption into the name that is read out.
        if (t == QAccessible::Name && box()->accessibleName().isEmpty()) {
            return plainCaption(box()->text());
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        QStringList names;
        // A disabled box offers no toggle, only the base widget's actions.
        if (box()->isEnabled()) {
            names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction()) {
            // The toggle clicks the box, so it changes state and sends its signals as it would for
            // a mouse click.
            box()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == toggleAction() && !box()->shortcut().isEmpty()) {
            return {box()->shortcut().toString(QKeySequence::NativeText)};
        }
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QCheckBox* box() const { return static_cast<QCheckBox*>(widget()); }
};

QAccessibleInterface* checkBoxFactory(const QString& className, QObject* object) {
    // Qt asks installed factories about every accessible object; null leaves all other classes to
    // Qt's own interfaces.
    if (className == QLatin1String("QCheckBox") && object->isWidgetType()) {
        return new CheckBoxWithKey(static_cast<QCheckBox*>(object));
    }
    return nullptr;
}

}  // namespace

void reportCheckBoxKeys() {
    // The function-local static installs the factory on the first call only, however often this is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(checkBoxFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace vfd::ui

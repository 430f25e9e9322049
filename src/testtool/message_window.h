// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QAccessibleEvent;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace vfd::testtool {

// The red window through which the screen test speaks to the operator on the line: one big
// message and an OK button. It does not block; the caller keeps waiting while its wait value
// reads 1, and the operator's OK sets it to 0.
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* parent = nullptr);

    // The message as the display tools write it: a carriage return (with or without a line feed)
    // starts a new line, as in "S/N:" CR and the serial number.
    void setMessage(const QString& text);
    QString message() const;
    // The tool's own explanation beneath the message, in small print; empty hides it.
    void setDetail(const QString& text);
    QString detail() const;

    // Green behind a passing verdict; red, the window's own colour, behind everything else.
    void setPassed(bool passed);
    bool passed() const { return passed_; }
    QColor background() const;

    // Asks a question instead of waiting for OK: "Pass" and "Fail" (keys P and F) stand where
    // OK stood, and only they end the wait. The answer is there once the wait value is 0.
    void setJudging(bool judging);
    bool judging() const { return judging_; }
    std::optional<bool> judgedPass() const { return answer_; }

    // 1 while a caller waits for OK, 0 otherwise.
    int waitValue() const;
    void setWaitValue(int value);

    // Shows the window in front without taking it modal, with OK ready for Enter or Space, and
    // announces it to a screen reader as an alert. The message label's accessible name is the
    // message, its lines joined by blanks.
    void present();
    // Where the alert goes: QAccessible::updateAccessibility unless a test listens instead (a
    // platform without accessibility, such as the offscreen one, drops every event).
    void setAnnouncer(std::function<void(QAccessibleEvent*)> announce);

    // The point size the message is drawn in, for the current text and window size.
    qreal messagePointSize() const;

    // Every way of closing the window (OK, Enter, Escape, the title bar) ends the caller's wait:
    // a window that is gone cannot be acknowledged any more.
    void done(int result) override;
    // While a question waits, Escape and the title bar's close button do not answer it.
    void reject() override;

signals:
    void acknowledged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitMessage();
    void answer(bool pass);

    QLabel* factoryLabel_ = nullptr;
    QLabel* detail_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QPushButton* autoSearch_ = nullptr;
    QPushButton* pass_ = nullptr;
    QPushButton* fail_ = nullptr;
    bool passed_ = false;
    bool judging_ = false;
    std::optional<bool> answer_;
    QLabel* acknowledgeState_ = nullptr;
    QLabel* label3_ = nullptr;
    std::function<void(QAccessibleEvent*)> announce_;
};

}  // namespace vfd::testtool

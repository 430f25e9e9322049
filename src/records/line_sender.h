// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "records/line_sync.h"

class QThread;
class QTimer;

namespace vfd::records {

// The line database, off the window's thread: a thread of its own with its own connection to the
// station's store and to the server sends what waits, and the window only hears how it went. A
// server that never answers costs the window nothing: each try has a deadline, after which its
// connection is dropped, and the program ends without waiting for it.
class LineSender : public QObject {
    Q_OBJECT

public:
    // The longest a try may wait on the server for an answer before its connection is dropped.
    static constexpr int kDeadlineMs = 10000;

    LineSender(const QString& storePath, const QString& conninfo, QObject* parent = nullptr);
    ~LineSender() override;
    LineSender(const LineSender&) = delete;
    LineSender& operator=(const LineSender&) = delete;

    // Empty when the connection text can be used; otherwise why not (nothing is ever sent).
    const QString& configurationProblem() const { return problem_; }
    const QString& target() const { return target_; }
    // Whether the connection asks for TLS; false only for sslmode=disable written out.
    bool encrypted() const { return encrypted_; }

    // Offers the waiting records now (after a failed try, once its wait is over); returns at
    // once. Asked again while a try runs, it tries once more after it.
    void poke();
    // How the last try ended; nothing tried yet: Sent with nothing sent.
    SyncOutcome last() const;
    bool idle() const;
    // Waits, running this thread's events, until no try runs or is asked for, at most `ms`.
    // For programs without a window and for tests.
    bool waitUntilIdle(int ms);
    // The deadline, for tests that stop a server on purpose.
    void setDeadlineMs(int ms) { deadlineMs_ = ms; }

signals:
    // A try ended; last() says how. Emitted on the sender's thread, heard on the listener's.
    void tried();

private:
    class Work;
    struct Shared;
    void watch();

    QString problem_;
    QString target_;
    bool encrypted_ = true;
    QThread* thread_ = nullptr;
    Work* work_ = nullptr;
    QTimer* watchdog_ = nullptr;
    int deadlineMs_ = kDeadlineMs;

    // With the thread, which may outlive this object at the program's end.
    std::shared_ptr<Shared> shared_;
};

}  // namespace vfd::records

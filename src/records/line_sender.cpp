// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/line_sender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "records/record_store.h"

namespace vfd::records {

namespace {

qint64 monotonicMs() {
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which means "no try runs".
    return since.elapsed() + 1;
}

// How long the program's end waits for a thread whose server does not let go.
constexpr int kEndWaitMs = 500;

}  // namespace

struct LineSender::Shared {
    std::mutex lock;
    LineSender* owner = nullptr;  // null once the sender is gone; under the lock
    SyncOutcome last;
    std::atomic<bool> asked{false};
    std::atomic<bool> ending{false};  // the sender is gone: no try starts any more
    // When the running try began or last heard from the server; 0: no try runs.
    std::atomic<qint64> busySince{0};
    std::atomic<LineSync*> sync{nullptr};
};

// Lives on the sender's thread: the store's second connection and the server's.
class LineSender::Work : public QObject {
public:
    Work(std::shared_ptr<Shared> shared, QString storePath, QString conninfo)
        : shared_(std::move(shared)),
          storePath_(std::move(storePath)),
          conninfo_(std::move(conninfo)) {}
    ~Work() override {
        shared_->sync = nullptr;
        sync_.reset();  // before the store it holds
        store_.reset();
    }

    void tryNow() {
        if (shared_->ending) {
            shared_->asked = false;
            return;
        }
        // Busy before no longer asked, so that the sender never looks idle in between.
        shared_->busySince = monotonicMs();
        shared_->asked = false;
        SyncOutcome out;
        if (open(out)) {
            out = sync_->syncDue();
        }
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->last = out;
        if (shared_->owner != nullptr) {
            emit shared_->owner->tried();
        }
        // Idle only once the signal is on its way to the listeners.
        shared_->busySince = 0;
    }

private:
    bool open(SyncOutcome& out) {
        if (sync_ != nullptr) {
            return true;
        }
        store_ = std::make_unique<RecordStore>(storePath_);
        // The window's store has opened the file (checked, migrated); this is a second
        // connection to it and must never move it.
        if (const StoreOutcome opened = store_->open(OpenMode::Attach).outcome; !opened.ok()) {
            out = SyncOutcome::of(SyncStatus::LocalError, 0, 0, opened.systemWords);
            store_.reset();
            return false;
        }
        sync_ = std::make_unique<LineSync>(*store_, conninfo_);
        // The deadline counts from the server's last answer, so a long send after an outage is
        // not cut short while it goes well.
        sync_->onProgress = [shared = shared_] { shared->busySince = monotonicMs(); };
        shared_->sync = sync_.get();
        if (shared_->ending) {
            sync_->stop();  // the sender went while this was being made
        }
        return true;
    }

    std::shared_ptr<Shared> shared_;
    QString storePath_;
    QString conninfo_;
    std::unique_ptr<RecordStore> store_;
    std::unique_ptr<LineSync> sync_;
};

LineSender::LineSender(const QString& storePath, const QString& conninfo, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    const auto connection = LineConnection::parse(conninfo, &problem_);
    if (!connection) {
        return;
    }
    target_ = connection->target();
    encrypted_ = connection->value(QStringLiteral("sslmode")) != QLatin1String("disable");
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("line database"));
    work_ = new Work(shared_, storePath, conninfo);
    work_->moveToThread(thread_);
    // The work is deleted on its own thread, its connections with it.
    connect(thread_, &QThread::finished, work_, &QObject::deleteLater);
    thread_->start();
    watchdog_ = new QTimer(this);
    watchdog_->setInterval(250);
    connect(watchdog_, &QTimer::timeout, this, &LineSender::watch);
    watchdog_->start();
}

LineSender::~LineSender() {
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->owner = nullptr;
    }
    if (thread_ == nullptr) {
        return;
    }
    shared_->ending = true;
    if (LineSync* sync = shared_->sync.load()) {
        sync->stop();
    }
    thread_->quit();
    if (thread_->wait(kEndWaitMs)) {
        delete thread_;
        return;
    }
    // A try still holds on to a server that does not let go, even with its connection dropped.
    // Its thread is left to the end of the program rather than have the program wait for it;
    // whatever it sent is in the store already (SQLite is safe against an end at any moment).
    // The thread object stays allocated for it to the last; the work and what it shares with
    // this object go with it.
}

void LineSender::poke() {
    if (work_ == nullptr || shared_->asked.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        work_, [work = work_] { work->tryNow(); }, Qt::QueuedConnection);
}

SyncOutcome LineSender::last() const {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->last;
}

bool LineSender::idle() const {
    return !shared_->asked && shared_->busySince == 0;
}

bool LineSender::waitUntilIdle(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!idle()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // The last try's signal reaches this thread's listeners now.
    QCoreApplication::processEvents();
    return true;
}

void LineSender::watch() {
    const qint64 since = shared_->busySince;
    if (since != 0 && monotonicMs() - since > deadlineMs_) {
        if (LineSync* sync = shared_->sync.load()) {
            sync->interrupt();
        }
    }
}

}  // namespace vfd::records

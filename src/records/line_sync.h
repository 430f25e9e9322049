// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "records/record_store.h"
#include "records/yield.h"

class QSqlDatabase;

namespace vfd::records {

// A connection to the line database, in libpq's keyword form:
// "host=db.line port=5432 dbname=production user=station3". The password is never part of it:
// libpq takes it from PGPASSWORD or a pgpass file itself, so it is never kept or shown here.
struct LineConnection {
    std::vector<std::pair<QString, QString>> options;  // in the order given

    // Nothing, and the reason in `problem`, when the text cannot be read or names a password.
    static std::optional<LineConnection> parse(const QString& conninfo, QString* problem);
    QString value(const QString& key) const;
    // "user@host:port/dbname" as far as given: what messages name.
    QString target() const;
    // The options as libpq reads them, each value quoted.
    QString toConninfo() const;
};

enum class SyncStatus {
    Sent,              // nothing waits any more
    Unreachable,       // no connection to the server (down, refused, password not accepted)
    ServerError,       // connected, but the server did not take the records
    LocalError,        // the local store failed
    BadConfiguration,  // the connection text cannot be used
};

struct SyncOutcome {
    SyncStatus status = SyncStatus::Sent;
    int sent = 0;     // records sent by this call
    int waiting = 0;  // records still waiting after it
    QString words;    // the server's or the system's reason; never a password
    // Records the server refused, set aside in the store (all of them, not only this call's),
    // and the server's words for the newest.
    int refused = 0;
    QString refusal;

    bool ok() const { return status == SyncStatus::Sent; }
    static SyncOutcome of(SyncStatus status, int sent, int waiting, QString words) {
        SyncOutcome o;
        o.status = status;
        o.sent = sent;
        o.waiting = waiting;
        o.words = std::move(words);
        return o;
    }
};

// Sends the station's records on to the line database. Each record goes with its key as the
// server's primary key, so two stations never collide and a record sent twice (the server took
// it but the station never heard) is simply not inserted again. While the server cannot be
// reached the records wait in the station's store, and the next call sends them.
//
// A call blocks while it talks to the server, so it runs on a thread of its own (LineSender);
// interrupt() ends a call that waits on a server that does not answer. syncDue() is the one for
// a timer: after a failed try it leaves the server alone for a while.
//
// A batch the server refuses is sent again record by record; a record it refuses on its own is
// set aside in the store with the server's words, and the records after it go on.
class LineSync {
public:
    static constexpr int kConnectTimeoutS = 2;  // libpq's least; `connect_timeout=` overrides it
    static constexpr int kStatementTimeoutMs = 10000;
    static constexpr int kBatch = 200;
    // The wait after a failed try, doubled after each further one up to the longest.
    static constexpr qint64 kFirstRetryMs = 5000;
    static constexpr qint64 kLongestRetryMs = 300000;
    static inline const QString kTable = QStringLiteral("vfd_test_records");
    // The layout of the server's table, kept there by the setup; a station whose records need
    // a newer one keeps them waiting.
    static inline const QString kVersionTable = QStringLiteral("vfd_schema_version");
    static constexpr int kLineSchemaVersion = 2;
    // The group roles the setup makes: each station's login role is a member of the first, a
    // supervisor's of the second.
    static inline const QString kStationRole = QStringLiteral("vfd_station");
    static inline const QString kReaderRole = QStringLiteral("vfd_reader");

    // Makes (or brings up to date) the server's table, its layout version and the two group
    // roles, as the administrator given in `conninfo`. What was done, or what stood in the way,
    // in `report`.
    static bool setUp(const QString& conninfo, QString* report);

    // The whole line's tests started in [from, to), oldest first, read from the server with the
    // connection given (a member of the reader role): what the line's yield figures count.
    // False, and why in `words`, when the server could not be read.
    static bool forEachLineTest(const QString& conninfo, const QDateTime& from, const QDateTime& to,
                                const std::function<void(const TestRow&)>& take, QString* words);

    // Milliseconds on a monotonic clock; empty: the system's.
    using Clock = std::function<qint64()>;

    LineSync(RecordStore& store, const QString& conninfo, Clock clock = {});
    ~LineSync();
    LineSync(const LineSync&) = delete;
    LineSync& operator=(const LineSync&) = delete;

    // Empty when the connection text can be used; otherwise why not.
    const QString& configurationProblem() const { return problem_; }
    QString target() const;

    // Sends every record that waits, in batches; each batch is committed on the server before
    // it is marked sent here. Nothing waiting: returns at once without connecting.
    SyncOutcome syncNow();
    // syncNow() when the wait after a failed try is over (or nothing failed); before that, the
    // last failure again with the number waiting now, and the server is not asked.
    SyncOutcome syncDue();
    int waitingCount() const { return store_.waitingCount(); }

    // From any thread: drops the connection under a call that waits on a server that does not
    // answer, so that the call returns at once with "the server does not answer".
    void interrupt();
    // From any thread, for good: the current call ends as with interrupt(), and no later one
    // connects. For a program that ends.
    void stop();
    // Whether the connection asks for TLS (anything but sslmode=disable).
    bool encrypted() const;
    // Called after each batch (or record) the server has taken, during a call: a sign of life
    // for whoever watches a long one.
    std::function<void()> onProgress;

private:
    SyncOutcome send();
    SyncOutcome sendWaiting();
    bool connectServer(QString* words);
    void disconnectServer();
    bool sendBatch(const std::vector<ProductionRecord>& batch, QString* words);
    // One record at a time, after its batch was refused: a record the server refuses is set
    // aside and the others go on. False when the connection itself failed.
    bool sendOneByOne(const std::vector<ProductionRecord>& batch, SyncOutcome& out, QString* words);
    bool stillConnected();
    static bool setUpOn(QSqlDatabase& db, QString* report);

    RecordStore& store_;
    QString problem_;  // before connection_: parsing it fills this in
    std::optional<LineConnection> connection_;
    QString connectionName_;
    Clock clock_;
    bool connected_ = false;
    int failures_ = 0;  // tries failed in a row
    qint64 nextTry_ = 0;
    SyncOutcome lastFailure_;
    // The connection's socket, for interrupt() from another thread.
    std::mutex socketLock_;
    int socket_ = -1;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopped_{false};
    QString lastState_;  // the SQLSTATE of the last statement the server refused
};

}  // namespace vfd::records

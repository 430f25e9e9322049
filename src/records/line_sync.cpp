// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/line_sync.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstring>

#if VFD_HAVE_LIBPQ
#include <libpq-fe.h>
#ifdef _WIN32
#include <winsock2.h>

// After winsock2.h, which must come first.
#include <windows.h>
#else
#include <sys/socket.h>
#endif
#endif

#include "records/record_fields.h"

namespace vfd::records {

namespace {

const QString kNoAnswer = QStringLiteral("the server does not answer");

#if VFD_HAVE_LIBPQ
// Ends both directions of a connection's socket, so that a call blocked on it returns with an
// error at once, on whichever thread it waits. No socket (-1): nothing to do.
void shutDown(int socket) {
    if (socket < 0) {
        return;
    }
#ifdef _WIN32
    const auto handle = static_cast<SOCKET>(socket);
    ::shutdown(handle, SD_BOTH);
    // A select() already waiting on the socket is not woken by that (under Wine it waits on): its
    // pending poll is cancelled, and the next one libpq makes finds the socket shut.
    ::CancelIoEx(reinterpret_cast<HANDLE>(handle), nullptr);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}
#endif

QString wordsOf(const QSqlError& error) {
    QString words = error.databaseText().trimmed();
    if (words.isEmpty()) {
        words = error.driverText().trimmed();
    }
    return words;
}

// What a connection text leaves out, as the stations need it: encrypted unless it says otherwise
// in so many words (libpq's own "prefer" would quietly fall back to plain text), and a server
// that has gone without a word (a pulled cable) given up on after a few seconds.
void withDefaults(LineConnection& connection) {
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("connect_timeout"), QString::number(LineSync::kConnectTimeoutS)},
          std::pair{QStringLiteral("tcp_user_timeout"),
                    QString::number(LineSync::kStatementTimeoutMs)},
          std::pair{QStringLiteral("sslmode"), QStringLiteral("require")}}) {
        if (connection.value(key).isEmpty()) {
            connection.options.emplace_back(key, value);
        }
    }
}

// Runs `work` on a connection of its own to the server, closed after it; false, with why in
// `words`, when there is no connection.
bool onOwnConnection(const QString& conninfo, QString* words,
                     const std::function<bool(QSqlDatabase&)>& work) {
    auto connection = LineConnection::parse(conninfo, words);
    if (!connection) {
        return false;
    }
    withDefaults(*connection);
    const QString name = QStringLiteral("vfd-line-once-") + QUuid::createUuid().toString();
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid()) {
            *words = QStringLiteral("the PostgreSQL driver of Qt is not installed (QPSQL)");
        } else {
            db.setConnectOptions(connection->toConninfo());
            if (!db.open()) {
                *words = wordsOf(db.lastError());
            } else {
                done = work(db);
                db.close();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QString columnType(const QString& name) {
    if (name == QLatin1String("record_key")) {
        return QStringLiteral("uuid PRIMARY KEY");
    }
    if (name.endsWith(QLatin1String("_utc"))) {
        return QStringLiteral("timestamptz");
    }
    if (name.endsWith(QLatin1String("_ms"))) {
        return QStringLiteral("bigint");
    }
    return QStringLiteral("text");
}

QString quoted(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

std::optional<LineConnection> LineConnection::parse(const QString& conninfo, QString* problem) {
    LineConnection c;
    const qsizetype n = conninfo.size();
    qsizetype i = 0;
    auto fail = [&](const QString& why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return std::nullopt;
    };
    while (true) {
        while (i < n && conninfo[i].isSpace()) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const qsizetype keyStart = i;
        while (i < n && conninfo[i] != u'=' && !conninfo[i].isSpace()) {
            ++i;
        }
        const QString key = conninfo.mid(keyStart, i - keyStart);
        while (i < n && conninfo[i].isSpace()) {
            ++i;
        }
        if (key.isEmpty() || i >= n || conninfo[i] != u'=') {
            // Not repeated: a text in another form (a URI) may hold a password.
            return fail(QStringLiteral("it is not written key=value (a URI is not taken)"));
        }
        ++i;
        while (i < n && conninfo[i].isSpace()) {
            ++i;
        }
        QString value;
        if (i < n && conninfo[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (conninfo[i] == u'\\' && i + 1 < n) {
                    value += conninfo[i + 1];
                    i += 2;
                } else if (conninfo[i] == u'\'') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    value += conninfo[i++];
                }
            }
            if (!closed) {
                return fail(QStringLiteral("the value of %1 has no closing quote").arg(key));
            }
        } else {
            // As libpq reads it: a backslash takes the next character as it is, here too.
            while (i < n && !conninfo[i].isSpace()) {
                if (conninfo[i] == u'\\' && i + 1 < n) {
                    ++i;
                }
                value += conninfo[i++];
            }
        }
        // libpq reads a database name that holds "=" or a URI as a whole connection of its own,
        // which could carry a password past the check below.
        if (key == QLatin1String("dbname") &&
            (value.contains(u'=') || value.contains(QLatin1String("://")))) {
            return fail(QStringLiteral("the database name must be a plain name"));
        }
        if (key == QLatin1String("password")) {
            return fail(QStringLiteral(
                "the connection must not hold the password: give it in PGPASSWORD or a pgpass "
                "file"));
        }
        c.options.emplace_back(key, value);
    }
    if (c.options.empty()) {
        return fail(QStringLiteral("no connection given"));
    }
    return c;
}

QString LineConnection::value(const QString& key) const {
    for (const auto& [k, v] : options) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

QString LineConnection::target() const {
    QString t;
    if (const QString user = value(QStringLiteral("user")); !user.isEmpty()) {
        t += user + QLatin1Char('@');
    }
    const QString host = value(QStringLiteral("host"));
    t += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (const QString port = value(QStringLiteral("port")); !port.isEmpty()) {
        t += QLatin1Char(':') + port;
    }
    if (const QString db = value(QStringLiteral("dbname")); !db.isEmpty()) {
        t += QLatin1Char('/') + db;
    }
    return t;
}

QString LineConnection::toConninfo() const {
    QStringList parts;
    for (const auto& [k, v] : options) {
        parts << k + QLatin1Char('=') + quoted(v);
    }
    return parts.join(QLatin1Char(' '));
}

LineSync::LineSync(RecordStore& store, const QString& conninfo, Clock clock)
    : store_(store),
      connection_(LineConnection::parse(conninfo, &problem_)),
      connectionName_(QStringLiteral("vfd-line-") + QUuid::createUuid().toString()),
      clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        };
    }
    if (connection_) {
        withDefaults(*connection_);
    }
}

LineSync::~LineSync() {
    disconnectServer();
}

QString LineSync::target() const {
    return connection_ ? connection_->target() : QString();
}

bool LineSync::encrypted() const {
    return connection_ && connection_->value(QStringLiteral("sslmode")) != QLatin1String("disable");
}

void LineSync::stop() {
    stopped_ = true;
    interrupt();
}

void LineSync::interrupt() {
    const std::lock_guard<std::mutex> hold(socketLock_);
    interrupted_ = true;
#if VFD_HAVE_LIBPQ
    // The call blocked on it returns with an error; the connection is dropped after it.
    shutDown(socket_);
#endif
}

void LineSync::disconnectServer() {
    {
        const std::lock_guard<std::mutex> hold(socketLock_);
        socket_ = -1;
    }
    if (QSqlDatabase::contains(connectionName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
    connected_ = false;
}

bool LineSync::connectServer(QString* words) {
    disconnectServer();
    if (interrupted_ || stopped_) {
        *words = kNoAnswer;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    if (!db.isValid()) {
        *words = QStringLiteral("the PostgreSQL driver of Qt is not installed (QPSQL)");
        return false;
    }
    db.setConnectOptions(connection_->toConninfo());
    if (!db.open()) {
        *words = wordsOf(db.lastError());
        return false;
    }
#if VFD_HAVE_LIBPQ
    // Qt's driver hands its libpq connection out as "PGconn*" under the struct's own name.
    if (const QVariant handle = db.driver()->handle();
        handle.isValid() && (std::strcmp(handle.typeName(), "pg_conn*") == 0 ||
                             std::strcmp(handle.typeName(), "PGconn*") == 0)) {
        const std::lock_guard<std::mutex> hold(socketLock_);
        socket_ = PQsocket(*static_cast<PGconn* const*>(handle.constData()));
        if (interrupted_) {
            shutDown(socket_);
        }
    }
#endif
    QSqlQuery q(db);
    for (const QString& setting :
         {QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutMs),
          QStringLiteral("SET client_min_messages = warning")}) {
        if (!q.exec(setting)) {
            *words = wordsOf(q.lastError());
            return false;
        }
    }
    // A station never makes or changes anything there: the administrator's setup does, and
    // says which layout the table has.
    if (!q.exec(QStringLiteral("SELECT max(version) FROM %1").arg(kVersionTable)) || !q.next()) {
        *words = QStringLiteral(
                     "the line database is not set up for the stations (an administrator runs "
                     "tymbrik --line-database-setup): %1")
                     .arg(wordsOf(q.lastError()));
        return false;
    }
    if (const int version = q.value(0).toInt(); version < kLineSchemaVersion) {
        *words = QStringLiteral(
                     "the line database's table is older (layout %1) than this station's records "
                     "(layout %2); they wait until an administrator runs tymbrik "
                     "--line-database-setup")
                     .arg(version)
                     .arg(kLineSchemaVersion);
        return false;
    }
    connected_ = true;
    return true;
}

bool LineSync::setUp(const QString& conninfo, QString* report) {
    return onOwnConnection(conninfo, report,
                           [report](QSqlDatabase& db) { return setUpOn(db, report); });
}

bool LineSync::forEachLineTest(const QString& conninfo, const QDateTime& from, const QDateTime& to,
                               const std::function<void(const TestRow&)>& take, QString* words) {
    return onOwnConnection(conninfo, words, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT started_utc, unit_label, serial_number, verdict, "
                                 "failure_code FROM %1 WHERE started_utc >= ? AND "
                                 "started_utc < ? ORDER BY started_utc")
                      .arg(kTable));
        q.addBindValue(from.toUTC());
        q.addBindValue(to.toUTC());
        bool done = q.exec();
        while (done && q.next()) {
            take(testRowFrom(q.value(0).toDateTime().toLocalTime(), q.value(1).toString(),
                             q.value(2).toString(), q.value(3).toString(), q.value(4).toString()));
        }
        if (!done || q.lastError().isValid()) {
            done = false;
            *words = wordsOf(q.lastError());
        }
        return done;
    });
}

bool LineSync::setUpOn(QSqlDatabase& db, QString* report) {
    QStringList columns;
    for (const QString& field : fieldNames()) {
        columns << field + QLatin1Char(' ') + columnType(field);
    }
    columns << QStringLiteral("received_at timestamptz NOT NULL DEFAULT now()");
    QStringList steps = {
        QStringLiteral("SET client_min_messages = warning"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
            .arg(kTable, columns.join(QStringLiteral(", "))),
    };
    // A table an older station or setup made lacks the columns records have gained since.
    for (const QString& field : fieldNames()) {
        steps << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                     .arg(kTable, field, columnType(field));
    }
    steps
        << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_serial ON %1 (serial_number)").arg(kTable)
        << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (version integer NOT NULL)")
               .arg(kVersionTable)
        // An older tool's setup never takes the layout back.
        << QStringLiteral(
               "INSERT INTO %1 (version) SELECT %2 WHERE NOT EXISTS (SELECT 1 FROM %1 "
               "WHERE version >= %2)")
               .arg(kVersionTable)
               .arg(kLineSchemaVersion);
    // The group roles: a station inserts and reads the key its inserts check against, nothing
    // more; a reader reads everything and changes nothing.
    for (const QString& role : {kStationRole, kReaderRole}) {
        steps << QStringLiteral(
                     "DO $$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN duplicate_object THEN "
                     "NULL; END $$")
                     .arg(role);
    }
    steps
        << QStringLiteral("REVOKE ALL ON %1, %2 FROM PUBLIC, %3, %4")
               .arg(kTable, kVersionTable, kStationRole, kReaderRole)
        << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3")
               .arg(QStringLiteral("%SCHEMA%"), kStationRole, kReaderRole)
        << QStringLiteral("GRANT INSERT, SELECT (record_key) ON %1 TO %2").arg(kTable, kStationRole)
        << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(kVersionTable, kStationRole)
        << QStringLiteral("GRANT SELECT ON %1, %2 TO %3").arg(kTable, kVersionTable, kReaderRole);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT quote_ident(current_schema())")) || !q.next() ||
        q.value(0).isNull()) {
        *report = wordsOf(q.lastError());
        return false;
    }
    const QString schema = q.value(0).toString();
    if (!db.transaction()) {
        *report = wordsOf(db.lastError());
        return false;
    }
    for (QString step : steps) {
        step.replace(QStringLiteral("%SCHEMA%"), schema);
        if (!q.exec(step)) {
            *report = wordsOf(q.lastError());
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *report = wordsOf(db.lastError());
        return false;
    }
    *report = QStringLiteral(
                  "The line database is set up: table %1 (layout %2) in schema %3, roles %4 "
                  "(insert) and %5 (read only).")
                  .arg(kTable)
                  .arg(kLineSchemaVersion)
                  .arg(schema, kStationRole, kReaderRole);
    return true;
}

bool LineSync::sendBatch(const std::vector<ProductionRecord>& batch, QString* words) {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        *words = wordsOf(db.lastError());
        return false;
    }
    QStringList marks;
    for (qsizetype i = 0; i < fieldNames().size(); ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (record_key) DO NOTHING")
                  .arg(kTable, fieldNames().join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", "))));
    for (const ProductionRecord& record : batch) {
        const QStringList fields = toFields(record);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // An unknown number is NULL there; a text is never NULL, an empty one is empty.
            const bool number = columnType(fieldNames()[i]) == QLatin1String("bigint");
            q.bindValue(static_cast<int>(i),
                        fields[i].isEmpty() ? (number ? QVariant(QMetaType(QMetaType::LongLong))
                                                      : QVariant(QStringLiteral("")))
                                            : QVariant(fields[i]));
        }
        if (!q.exec()) {
            *words = wordsOf(q.lastError());
            lastState_ = q.lastError().nativeErrorCode();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *words = wordsOf(db.lastError());
        lastState_ = db.lastError().nativeErrorCode();
        db.rollback();
        return false;
    }
    return true;
}

bool LineSync::stillConnected() {
    QSqlQuery probe(QSqlDatabase::database(connectionName_, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

bool LineSync::sendOneByOne(const std::vector<ProductionRecord>& batch, SyncOutcome& out,
                            QString* words) {
    for (const ProductionRecord& record : batch) {
        QString refusal;
        lastState_.clear();
        if (sendBatch({record}, &refusal)) {
            if (const StoreOutcome marked = store_.markSent({record.key}); !marked.ok()) {
                *words = marked.systemWords;
                return false;
            }
            ++out.sent;
            if (onProgress) {
                onProgress();
            }
            continue;
        }
        // Refused, or the connection failed under it: a connection that still answers tells.
        if (interrupted_ || !stillConnected()) {
            *words = interrupted_ ? kNoAnswer : refusal;
            return false;
        }
        // Only what is wrong with the record itself sets it aside: its data (SQLSTATE class 22),
        // a rule of the table it breaks (23), or a trigger's refusal (P0001). A server that
        // cannot take anything now (read only, a full disk, no right, a timeout) is no reason
        // to give up a record: it waits.
        if (!lastState_.startsWith(QLatin1String("22")) &&
            !lastState_.startsWith(QLatin1String("23")) && lastState_ != QLatin1String("P0001")) {
            *words = refusal;
            return false;
        }
        if (const StoreOutcome marked = store_.markRefused(record.key, refusal); !marked.ok()) {
            *words = marked.systemWords;
            return false;
        }
    }
    return true;
}

SyncOutcome LineSync::syncDue() {
    if (failures_ > 0 && clock_() < nextTry_) {
        SyncOutcome again = lastFailure_;
        again.sent = 0;
        again.waiting = store_.waitingCount();
        return again;
    }
    return syncNow();
}

SyncOutcome LineSync::syncNow() {
    SyncOutcome out = send();
    if (out.status == SyncStatus::Unreachable || out.status == SyncStatus::ServerError) {
        const qint64 wait = kFirstRetryMs << std::min(failures_, 16);
        ++failures_;
        nextTry_ = clock_() + std::min(wait, kLongestRetryMs);
        lastFailure_ = out;
    } else if (out.ok()) {
        failures_ = 0;
    }
    return out;
}

SyncOutcome LineSync::send() {
    SyncOutcome out = sendWaiting();
    if (interrupted_ && !out.ok()) {
        out.words = kNoAnswer;
        disconnectServer();
    }
    interrupted_ = false;
    out.refused = store_.refusedCount();
    out.refusal = out.refused > 0 ? store_.lastRefusal() : QString();
    return out;
}

SyncOutcome LineSync::sendWaiting() {
    interrupted_ = stopped_.load();
    if (!connection_) {
        return SyncOutcome::of(SyncStatus::BadConfiguration, 0, store_.waitingCount(), problem_);
    }
    SyncOutcome out;
    // Bounded: every round either marks its batch sent or returns.
    const int rounds = store_.waitingCount() / kBatch + 1;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<ProductionRecord> batch = store_.waiting(kBatch);
        if (batch.empty()) {
            break;
        }
        QString words;
        const bool reused = connected_;
        if (!connected_ && !connectServer(&words)) {
            disconnectServer();
            return SyncOutcome::of(SyncStatus::Unreachable, out.sent, store_.waitingCount(), words);
        }
        bool sent = sendBatch(batch, &words);
        if (!sent && reused && !interrupted_) {
            // A connection kept from an earlier call may have died with a server restart; one
            // fresh try tells a dead connection from a server that refuses the records.
            if (!connectServer(&words)) {
                disconnectServer();
                return SyncOutcome::of(SyncStatus::Unreachable, out.sent, store_.waitingCount(),
                                       words);
            }
            sent = sendBatch(batch, &words);
        }
        if (!sent && !interrupted_ && stillConnected()) {
            // The server refused the batch: some record in it it will not take. Each goes on
            // its own, the refused ones set aside, so that one record never holds the rest.
            if (!sendOneByOne(batch, out, &words)) {
                disconnectServer();
                return SyncOutcome::of(SyncStatus::ServerError, out.sent, store_.waitingCount(),
                                       words);
            }
            continue;
        }
        if (!sent) {
            disconnectServer();
            return SyncOutcome::of(interrupted_ ? SyncStatus::Unreachable : SyncStatus::ServerError,
                                   out.sent, store_.waitingCount(), words);
        }
        QStringList keys;
        for (const ProductionRecord& record : batch) {
            keys << record.key;
        }
        if (const StoreOutcome marked = store_.markSent(keys); !marked.ok()) {
            // The server has them; they will be sent again and ignored there.
            return SyncOutcome::of(SyncStatus::LocalError, out.sent, store_.waitingCount(),
                                   marked.systemWords);
        }
        out.sent += static_cast<int>(batch.size());
        if (onProgress) {
            onProgress();
        }
    }
    out.waiting = store_.waitingCount();
    return out;
}

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "records/production_record.h"
#include "records/yield.h"

class QSqlDatabase;
class QSqlError;

namespace vfd::records {

// Why the store could not do what it was asked.
enum class StoreStatus {
    Ok,
    FolderNotWritable,  // the folder (or the file in it) may not be written by this user
    DiskFull,
    Damaged,  // the file is not a database or fails its integrity check
    Missing,  // opened to read, and there is no file
    Other,    // anything else; the system's words say what
};

// Writing opens (and makes, and brings up to date) the file, as a station does; reading
// changes nothing in it, as an export or a summary does.
// ReadWrite: the station's own opening, which checks, migrates and sets a damaged file aside.
// ReadOnly: an export's or a summary's, which changes nothing. Attach: a second connection of
// this program to a file its first connection has opened (the line database's thread): it reads
// and writes but never checks, migrates or moves the file, and wants it at this schema.
enum class OpenMode { ReadWrite, ReadOnly, Attach };

// Which records: those started from `from` (included) to `to` (not), either left invalid for
// no bound, and when `search` is not empty, those whose serial number or unit label holds it.
struct RecordQuery {
    QDateTime from;
    QDateTime to;
    QString search;
};

struct StoreOutcome {
    StoreStatus status = StoreStatus::Ok;
    QString path;         // the file or folder concerned
    QString systemWords;  // the reason as the system or SQLite gave it; empty when Ok

    bool ok() const { return status == StoreStatus::Ok; }
};

enum class ExportFormat { Csv, JsonLines };

// A file of records written: how many went into it.
struct Exported {
    StoreOutcome outcome;
    qint64 records = 0;
};

// A damaged database file that was moved out of the way; a new one took its place.
struct SetAside {
    QString damagedFile;
    QString movedTo;
    QString reason;  // what was wrong with it
};

struct OpenResult {
    StoreOutcome outcome;
    std::optional<SetAside> setAside;
    int schemaFound = 0;  // the file's schema version before it was brought up to date
};

// How the store's own connection keeps the file: for a look from outside.
struct StoreSettings {
    QString journalMode;   // "wal"
    int synchronous = -1;  // 2: FULL
    int schemaVersion = -1;
};

// The station's own records in one SQLite file. Every record is committed with a full sync
// before add() returns, in write-ahead-log mode, so a program killed at any moment leaves a
// sound file holding every record whose add() had returned.
//
// Not thread-safe: use it from the thread that opened it.
class RecordStore {
public:
    // The schema this program writes. Files of an older version are brought up to it at open;
    // a file of a newer version is left alone and not opened.
    static constexpr int kSchemaVersion = 5;

    // QStandardPaths::AppDataLocation/records.sqlite
    static QString defaultPath();

    explicit RecordStore(const QString& path = defaultPath());
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Makes the folder if needed, checks that it can be written, sets a damaged file aside and
    // starts a new one, and brings the schema up to date. Safe to call again after a failure
    // (when the operator has chosen another place, construct a new store instead).
    //
    // The whole file is checked for damage only when it may have been harmed: after a program
    // ended without closing it (its write-ahead log is still there), after a query here found
    // damage, or while it is small enough for the check to cost nothing. A year of records opens
    // in milliseconds; damage found later is reported by the query that meets it.
    //
    // ReadOnly opens an existing file as it is, of this schema or an older one, and never
    // writes; a file that is not there is Missing.
    OpenResult open(OpenMode mode = OpenMode::ReadWrite);
    bool isOpen() const { return open_; }
    const QString& path() const { return path_; }
    StoreSettings settings() const;

    // Whether a record could be written now: the store is open, its folder writable and the
    // disk not full. For the window to ask before each Start.
    StoreOutcome ready() const;

    // Writes the record and commits it before returning.
    StoreOutcome add(const ProductionRecord& record);
    // Writes the records in one transaction: all or none. For imports and for filling a store
    // to measure it.
    StoreOutcome addMany(const std::vector<ProductionRecord>& records);

    // The newest first.
    std::vector<ProductionRecord> last(int count) const;
    // Records whose serial number or unit label contains `text`, newest first.
    std::vector<ProductionRecord> bySerialNumber(const QString& text, int limit = 1000) const;
    // The latest record of this exact serial number that passed.
    std::optional<ProductionRecord> passedBefore(const QString& serialNumber) const;
    // Records started on the station's local days `first` to `last`, both included, oldest
    // first.
    std::vector<ProductionRecord> between(const QDate& first, const QDate& last) const;

    // The records a query finds, the newest first, at most `limit`; and how many it finds.
    std::vector<ProductionRecord> find(const RecordQuery& query, int limit) const;
    qint64 count(const RecordQuery& query) const;
    // Hands the records a query finds to `take`, the oldest first, one at a time (none is kept
    // here); `take` returns false to stop. Fails when the store cannot be read.
    StoreOutcome forEach(const RecordQuery& query,
                         const std::function<bool(const ProductionRecord&)>& take) const;
    // Those records as a CSV or JSON Lines file, written record by record and put in place
    // whole when complete (the old file stays until then).
    Exported exportRecords(const RecordQuery& query, ExportFormat format,
                           const QString& file) const;

    // Every test of a unit, oldest first: the records with its label, and those with its
    // serial number (a unit may have been tested before it was labelled).
    std::vector<ProductionRecord> history(const QString& unitLabel,
                                          const QString& serialNumber) const;

    // The yield figures of the tests started from `from` to `to`.
    YieldFigures figures(const QDateTime& from, const QDateTime& to) const;
    // The tests of that range as the figures see them, in the order they started.
    StoreOutcome forEachTest(const QDateTime& from, const QDateTime& to,
                             const std::function<void(const TestRow&)>& take) const;

    // The station's own settings that outlive a run, such as the operator's name; empty when
    // never set.
    QString stationSetting(const QString& name) const;
    StoreOutcome setStationSetting(const QString& name, const QString& value);

    // The queue for the line database: records not yet sent, oldest first.
    int waitingCount() const;
    std::vector<ProductionRecord> waiting(int limit) const;
    StoreOutcome markSent(const QStringList& keys);
    // A record the line database refused: set aside with the server's words, no longer
    // waiting, never deleted.
    StoreOutcome markRefused(const QString& key, const QString& words);
    int refusedCount() const;
    // The words of the newest refusal; empty when none was refused.
    QString lastRefusal() const;

private:
    StoreOutcome folderReady() const;
    StoreOutcome connect(OpenMode mode);
    StoreOutcome settle(int& schemaFound);
    StoreOutcome readColumns();
    bool mayBeDamaged() const;
    // A column of the records' select list: its name, or NULL in a file older than it.
    QString column(const QString& name) const;
    QString whereOf(const RecordQuery& query, QVariantList& values) const;
    void disconnect();
    std::optional<QString> damage();
    SetAside setAside(const QString& reason);
    StoreOutcome migrate(int found);
    StoreOutcome failure(const QSqlError& error) const;
    // Ends a transaction that failed, with the failure's outcome.
    StoreOutcome rollBack(QSqlDatabase& db, const QSqlError& error) const;
    static QString insertStatement();
    // How many records meet a condition of the store's own making; 0 when not open.
    int countWhere(const QString& condition) const;
    // Each row's fields as stored, and whether none of them is NULL (a record kept before some
    // of its columns existed has NULLs there).
    StoreOutcome scanFields(const QString& where, const QVariantList& values, const QString& order,
                            int limit,
                            const std::function<bool(const QStringList&, bool)>& take) const;
    StoreOutcome scan(const QString& where, const QVariantList& values, const QString& order,
                      int limit, const std::function<bool(const ProductionRecord&)>& take) const;
    std::vector<ProductionRecord> select(const QString& where, const QVariantList& values,
                                         const QString& order, int limit) const;

    QString path_;
    QString connection_;
    bool open_ = false;
    bool readOnly_ = false;
    QStringList columns_;         // the records table's columns as the file has them
    bool searchIndexed_ = false;  // the file has the trigram index of its serial numbers
    QString selectList_;          // every field, NULL for those the file lacks
    // A query met damage: the next open() checks the whole file.
    mutable bool damageSeen_ = false;
};

// Writes the bytes to the file whole or not at all (the old file stays until the new one is
// complete).
StoreOutcome writeFileWhole(const QString& file, const QByteArray& bytes);

}  // namespace vfd::records

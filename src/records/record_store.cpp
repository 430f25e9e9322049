// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUuid>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "records/csv.h"
#include "records/json_lines.h"
#include "records/record_fields.h"

namespace vfd::records {

namespace {

// SQLite's primary result codes that say something about the file or the disk.
constexpr int kSqlitePerm = 3;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

// Below this a record might still fit, but the next few might not, and the write-ahead log
// needs room for its checkpoints.
constexpr qint64 kMinFreeBytes = qint64{4} * 1024 * 1024;

// How long a statement waits on another connection's lock before failing. It is handed to the
// driver in connect.
constexpr int kBusyTimeoutMs = 5000;

// A file this small is checked whole at every open: the check takes a few milliseconds.
constexpr qint64 kAlwaysCheckedBytes = qint64{8} * 1024 * 1024;

// Each step takes a file from the version before it to its own; a new file goes through all of
// them, so a new file and a migrated one end up alike.
const char* const kMigrations[] = {
    // 1: the records.
    "CREATE TABLE records ("
    " record_key TEXT PRIMARY KEY NOT NULL,"
    " started_utc TEXT NOT NULL, started_local TEXT, ended_utc TEXT, ended_local TEXT,"
    " station TEXT, model_name TEXT, model_caption TEXT,"
    " port TEXT, device TEXT, adapter_serial TEXT, line_settings TEXT,"
    " factory_download TEXT, factory_download_detail TEXT,"
    " identity TEXT, identity_detail TEXT,"
    " serial_number_step TEXT, serial_number_step_detail TEXT,"
    " visual_test TEXT, visual_test_detail TEXT,"
    " test_image TEXT, test_image_detail TEXT,"
    " default_download TEXT, default_download_detail TEXT,"
    " verdict TEXT NOT NULL, ending TEXT, serial_number TEXT, duration_ms INTEGER);"
    "CREATE INDEX records_started ON records (started_utc);"
    "CREATE INDEX records_serial ON records (serial_number);",
    // 2: the queue for the line database. Records kept before it existed have never been
    // sent, so they wait too.
    "ALTER TABLE records ADD COLUMN sent INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX records_waiting ON records (started_utc) WHERE sent = 0;",
    // 3: what went into a unit and what came out: who tested it with which program, the unit's
    // label, each step's code and times, the images sent and the display's answers as they
    // came; and the station's own settings (the operator's name). Older records keep empty
    // fields.
    "ALTER TABLE records ADD COLUMN host_name TEXT;"
    "ALTER TABLE records ADD COLUMN operator TEXT;"
    "ALTER TABLE records ADD COLUMN tool_version TEXT;"
    "ALTER TABLE records ADD COLUMN unit_label TEXT;"
    "ALTER TABLE records ADD COLUMN unit_identity TEXT;"
    "ALTER TABLE records ADD COLUMN settings_file TEXT;"
    "ALTER TABLE records ADD COLUMN settings_file_sha256 TEXT;"
    "ALTER TABLE records ADD COLUMN factory_download_code TEXT;"
    "ALTER TABLE records ADD COLUMN factory_download_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN factory_download_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN factory_download_origin TEXT;"
    "ALTER TABLE records ADD COLUMN factory_download_sha256 TEXT;"
    "ALTER TABLE records ADD COLUMN identity_code TEXT;"
    "ALTER TABLE records ADD COLUMN identity_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN identity_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN serial_number_step_code TEXT;"
    "ALTER TABLE records ADD COLUMN serial_number_step_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN serial_number_step_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN visual_test_code TEXT;"
    "ALTER TABLE records ADD COLUMN visual_test_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN visual_test_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN test_image_code TEXT;"
    "ALTER TABLE records ADD COLUMN test_image_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN test_image_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN test_image_origin TEXT;"
    "ALTER TABLE records ADD COLUMN test_image_sha256 TEXT;"
    "ALTER TABLE records ADD COLUMN default_download_code TEXT;"
    "ALTER TABLE records ADD COLUMN default_download_start_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN default_download_duration_ms INTEGER;"
    "ALTER TABLE records ADD COLUMN default_download_origin TEXT;"
    "ALTER TABLE records ADD COLUMN default_download_sha256 TEXT;"
    "ALTER TABLE records ADD COLUMN identity_reply TEXT;"
    "ALTER TABLE records ADD COLUMN identity_reply_hex TEXT;"
    "ALTER TABLE records ADD COLUMN serial_reply TEXT;"
    "ALTER TABLE records ADD COLUMN serial_reply_hex TEXT;"
    "ALTER TABLE records ADD COLUMN readback_mismatches TEXT;"
    "ALTER TABLE records ADD COLUMN failure_code TEXT;"
    "CREATE INDEX records_unit ON records (unit_label);"
    "CREATE TABLE station (name TEXT PRIMARY KEY NOT NULL, value TEXT);",
    // 4: a record the line database refused is set aside (sent = 2) with the server's words,
    // and the others go on.
    "ALTER TABLE records ADD COLUMN line_refusal TEXT;"
    "CREATE INDEX records_refused ON records (started_utc) WHERE sent = 2;"
    // And serial numbers and unit labels are found by any three or more characters of them
    // without reading every record: an index of their trigrams, kept by triggers.
    "CREATE VIRTUAL TABLE records_search USING fts5(serial_number, unit_label,"
    " content='records', content_rowid='rowid', tokenize='trigram');"
    "INSERT INTO records_search (records_search) VALUES ('rebuild');"
    "CREATE TRIGGER records_search_add AFTER INSERT ON records BEGIN"
    " INSERT INTO records_search (rowid, serial_number, unit_label)"
    " VALUES (new.rowid, new.serial_number, new.unit_label);"
    " END;"
    "CREATE TRIGGER records_search_remove AFTER DELETE ON records BEGIN"
    " INSERT INTO records_search (records_search, rowid, serial_number, unit_label)"
    " VALUES ('delete', old.rowid, old.serial_number, old.unit_label);"
    " END;"
    "CREATE TRIGGER records_search_change AFTER UPDATE OF serial_number, unit_label ON records"
    " BEGIN"
    " INSERT INTO records_search (records_search, rowid, serial_number, unit_label)"
    " VALUES ('delete', old.rowid, old.serial_number, old.unit_label);"
    " INSERT INTO records_search (rowid, serial_number, unit_label)"
    " VALUES (new.rowid, new.serial_number, new.unit_label);"
    " END;",
    // 5: a test that did not pass keeps the exchange of the step that ended it.
    "ALTER TABLE records ADD COLUMN failed_exchange TEXT;",
};
// One migration per schema version. Adding a migration without raising kSchemaVersion, or the
// reverse, stops the build.
static_assert(std::size(kMigrations) == RecordStore::kSchemaVersion);

// The statements of a migration, split at their semicolons; a trigger's body keeps its own up
// to its END.
QStringList statementsOf(const char* migration) {
    // Splitting "CREATE TRIGGER t ... BEGIN INSERT a; END;" gives "CREATE TRIGGER t ... BEGIN
    // INSERT a", " END" and "". The first piece opens a trigger, " END" is joined back on with its
    // semicolon and closes it, and "" is dropped.
    QStringList statements;
    bool inTrigger = false;
    for (const QString& piece : QString::fromLatin1(migration).split(QLatin1Char(';'))) {
        // Empty pieces come from the final semicolon and from whitespace between statements.
        if (piece.trimmed().isEmpty()) {
            continue;
        }
        if (inTrigger) {
            statements.last() += QLatin1Char(';') + piece;
        } else {
            statements << piece;
            // A piece that starts a trigger cannot be its END, so the check below only closes
            // triggers that pieces after it continue.
            inTrigger = piece.trimmed().startsWith(QLatin1String("CREATE TRIGGER"));
        }
        if (inTrigger && piece.trimmed() == QLatin1String("END")) {
            inTrigger = false;
        }
    }
    return statements;
}

// Without a numeric native code this gives -1, which matches no case in failure(). For an extended
// code, 1032 & 0xff = 8, which failure() treats as read-only.
int sqliteCode(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    // Extended codes carry the primary one in their low byte.
    return numeric ? code & 0xff : -1;
}

// Joins the driver's and the database's texts, leaving out either one when it is empty or the same
// as the other. "X" and "Y" give "X: Y", and "X" and "X" give "X".
QString wordsOf(const QSqlError& error) {
    QString words = error.driverText();
    const QString database = error.databaseText();
    if (!database.isEmpty() && database != words) {
        words = words.isEmpty() ? database : words + QStringLiteral(": ") + database;
    }
    return words;
}

// Qt binds a null QString as SQL NULL; an empty text is kept as an empty text.
QVariant bound(const QString& text) {
    // Keeping empty fields out of NULL matters to scanFields. Its complete flag takes NULL to mean
    // a column the record was kept without, so a stored empty text must not look like that.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// QDateTime(day, 00:00) is in local time, so between() works on local calendar days turned into
// UTC bounds.
QString utcOfLocalMidnight(const QDate& day) {
    return utcText(QDateTime(day, QTime(0, 0)));
}

// Second precision in UTC. Two set-asides within the same second are told apart by the counter in
// setAside.
QString stampNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

}  // namespace

QString RecordStore::defaultPath() {
    // The database sits in the platform's per-user application data folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/records.sqlite");
}

// The path is made absolute once, so the folder probe and the -wal/-shm names do not change with
// the working directory. The connection name is unique per store, so two stores never share a Qt
// connection.
RecordStore::RecordStore(const QString& path)
    : path_(QFileInfo(path).absoluteFilePath()),
      connection_(QStringLiteral("vfd-records-") + QUuid::createUuid().toString()) {}

RecordStore::~RecordStore() {
    disconnect();
}

// The handle lives in its own scope because Qt refuses to remove a connection while a QSqlDatabase
// copy of it is alive. It leaves open_ false even when no connection was ever made.
void RecordStore::disconnect() {
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

// Every SQL failure in this class comes through here. Damage also sets damageSeen_ (which changes
// even in const methods), so the next open runs the integrity check whatever the file's size.
StoreOutcome RecordStore::failure(const QSqlError& error) const {
    StoreOutcome out{StoreStatus::Other, path_, wordsOf(error)};
    switch (sqliteCode(error)) {
        case kSqlitePerm:
        case kSqliteReadOnly:
        case kSqliteCantOpen:
            out.status = StoreStatus::FolderNotWritable;
            break;
        case kSqliteFull:
            out.status = StoreStatus::DiskFull;
            break;
        case kSqliteCorrupt:
        case kSqliteNotADatabase:
            out.status = StoreStatus::Damaged;
            damageSeen_ = true;
            break;
        default:
            break;
    }
    return out;
}

// The folder is probed afresh on every call, so a disk that fills up after open is noticed here.
StoreOutcome RecordStore::ready() const {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    return folderReady();
}

StoreOutcome RecordStore::folderReady() const {
    const QString folder = QFileInfo(path_).absolutePath();
    // SQLite needs to make its log and index files beside the database, so a writable file in
    // a folder that is not writable is no good either. Asking for permissions is not enough
    // (root passes every check; network folders lie): a file is made and removed.
    QTemporaryFile probe(folder + QStringLiteral("/.records-probe-XXXXXX"));
    // Fails when the folder is missing, read-only, or refuses new files. The temporary file is
    // removed when probe goes out of scope.
    if (!probe.open()) {
        return {StoreStatus::FolderNotWritable, folder, probe.errorString()};
    }
    probe.close();
    const QStorageInfo storage(folder);
    // bytesAvailable is -1 when the size is unknown, and then the free-space check is skipped.
    // With 3 MiB free this gives DiskFull, since 3 MiB is below the 4 MiB floor.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < kMinFreeBytes) {
        return {StoreStatus::DiskFull, folder,
                QStringLiteral("%1 bytes free").arg(storage.bytesAvailable())};
    }
    return {StoreStatus::Ok, path_, {}};
}

StoreOutcome RecordStore::connect(OpenMode mode) {
    // The named connection is reused when present. addDatabase gives an invalid handle when Qt has
    // no QSQLITE driver.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        return {StoreStatus::Other, path_,
                QStringLiteral("the SQLite driver of Qt is not installed (QSQLITE)")};
    }
    db.setDatabaseName(path_);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    // A read-only connection never creates the file or its log, and every write through it fails.
    if (mode == OpenMode::ReadOnly) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        return failure(db.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

// Gives the problem text when the file is damaged, and nothing when it is sound. A healthy file
// answers one row, "ok"; otherwise each row is one problem, joined with "; ". A failure other than
// corruption also gives nothing, so such a file is used as it is.
std::optional<QString> RecordStore::damage() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        const int code = sqliteCode(q.lastError());
        if (code == kSqliteCorrupt || code == kSqliteNotADatabase) {
            return wordsOf(q.lastError());
        }
        return std::nullopt;
    }
    QStringList problems;
    while (q.next()) {
        problems << q.value(0).toString();
    }
    if (problems == QStringList{QStringLiteral("ok")}) {
        return std::nullopt;
    }
    return problems.join(QStringLiteral("; "));
}

SetAside RecordStore::setAside(const QString& reason) {
    // The connection is closed first, so SQLite no longer holds the file when it is renamed.
    disconnect();
    QString target = path_ + QStringLiteral(".damaged-") + stampNow();
    // The name is path.damaged-STAMP, then path.damaged-STAMP-2, -3 and so on until it is free.
    // The rename's result is not looked at here; open() checks whether the original path is still
    // there.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = path_ + QStringLiteral(".damaged-") + stampNow() + QLatin1Char('-') +
                 QString::number(n);
    }
    QFile::rename(path_, target);
    // The log may hold the last transactions of the damaged file; it goes with it, under the
    // name SQLite would look for beside the moved file.
    for (const char* companion : {"-wal", "-shm"}) {
        const QString from = path_ + QLatin1String(companion);
        if (QFileInfo::exists(from)) {
            QFile::rename(from, target + QLatin1String(companion));
        }
    }
    // Holds the original path, where the file went, and the problems integrity_check reported.
    return {path_, target, reason};
}

bool RecordStore::mayBeDamaged() const {
    // SQLite removes the log when the last connection closes the file; one left behind means a
    // program ended without closing it (or another one has it open).
    const QFileInfo log(path_ + QStringLiteral("-wal"));
    // The check runs after damage was seen, when a non-empty log was left behind, or for any file
    // of 8 MiB or less. A 20 MiB file with no log and no damage seen skips it.
    return damageSeen_ || (log.exists() && log.size() > 0) ||
           QFileInfo(path_).size() <= kAlwaysCheckedBytes;
}

// ReadOnly and Attach only open an existing file and never create, check, migrate or change its
// journal mode. ReadWrite creates the folder and file, checks for damage and migrates. Every
// failing path leaves the store closed, with open_ false.
OpenResult RecordStore::open(OpenMode mode) {
    OpenResult result;
    disconnect();
    // Only ReadOnly refuses add(), so a store opened with Attach can still take records.
    readOnly_ = mode == OpenMode::ReadOnly;
    if (mode != OpenMode::ReadWrite) {
        // Neither reading mode may create the file, which opening a missing path would do.
        if (!QFileInfo(path_).isFile()) {
            result.outcome = {StoreStatus::Missing, path_, QStringLiteral("no such file")};
            return result;
        }
        if (result.outcome = connect(mode); !result.outcome.ok()) {
            return result;
        }
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            result.outcome = failure(q.lastError());
            disconnect();
            return result;
        }
        // A plain SQLite file never migrated by this program has user_version 0.
        result.schemaFound = q.value(0).toInt();
        q.finish();
        // Attach takes only a file of exactly this program's schema, since it writes records
        // without migrating.
        if (mode == OpenMode::Attach && result.schemaFound != kSchemaVersion) {
            result.outcome = {StoreStatus::Other, path_,
                              QStringLiteral("schema %1, not this program's %2")
                                  .arg(result.schemaFound)
                                  .arg(kSchemaVersion)};
            disconnect();
            return result;
        }
        if (mode == OpenMode::Attach && !q.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
            result.outcome = failure(q.lastError());
            disconnect();
            return result;
        }
        // Schema 0 is a file without the records table, and a higher schema is one whose columns
        // this program may not know.
        if (result.schemaFound > kSchemaVersion || result.schemaFound < 1) {
            result.outcome = {StoreStatus::Other, path_,
                              result.schemaFound < 1
                                  ? QStringLiteral("no records in it")
                                  : QStringLiteral("written by a newer version of the program "
                                                   "(schema %1; this one knows %2)")
                                        .arg(result.schemaFound)
                                        .arg(kSchemaVersion)};
            disconnect();
            return result;
        }
        // Builds the select list, so an older file is read with NULL in the columns it lacks.
        if (result.outcome = readColumns(); !result.outcome.ok()) {
            disconnect();
            return result;
        }
        open_ = true;
        return result;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    std::error_code made;
    // An existing folder is no error, and only a real failure sets made.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), made);
    if (made) {
        result.outcome = {StoreStatus::FolderNotWritable, folder,
                          QString::fromStdString(made.message())};
        return result;
    }
    // Taken before connect, because opening creates the file, so a new file is never checked.
    const bool existed = QFileInfo::exists(path_);
    const bool check = existed && mayBeDamaged();
    if (result.outcome = folderReady(); !result.outcome.ok()) {
        return result;
    }
    if (result.outcome = connect(mode); !result.outcome.ok()) {
        return result;
    }
    if (check) {
        if (const auto damaged = damage()) {
            // Never written over: what is in it may still be read by hand.
            result.setAside = setAside(*damaged);
            // If the rename failed, the open stops rather than writing into the damaged file.
            if (QFileInfo::exists(path_)) {
                result.outcome = {StoreStatus::Damaged, path_,
                                  QStringLiteral("the damaged file could not be moved aside")};
                return result;
            }
            // The path is free now, so this creates an empty file, which settle then migrates up
            // from schema 0.
            if (result.outcome = connect(mode); !result.outcome.ok()) {
                return result;
            }
        }
    }
    result.outcome = settle(result.schemaFound);
    // The retry ends: damageSeen_ makes the second call check the file. If it then finds no
    // damage, check is true there, and a Damaged outcome is simply returned.
    if (result.outcome.status == StoreStatus::Damaged && !check) {
        // Not checked, and damaged where the first queries look: checked and set aside now.
        damageSeen_ = true;
        return open(mode);
    }
    if (result.outcome.ok()) {
        result.outcome = readColumns();
    }
    if (!result.outcome.ok()) {
        disconnect();
        return result;
    }
    // Cleared only after a successful open, so a failed open still forces the check next time.
    damageSeen_ = false;
    open_ = true;
    return result;
}

StoreOutcome RecordStore::readColumns() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Column 1 of table_info is the column's name.
    if (!q.exec(QStringLiteral("PRAGMA table_info(records)"))) {
        return failure(q.lastError());
    }
    columns_.clear();
    while (q.next()) {
        columns_ << q.value(1).toString();
    }
    // The trigram index exists from schema 4 on. Without it, whereOf falls back to LIKE.
    searchIndexed_ =
        q.exec(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'records_search'")) &&
        q.next();
    QStringList list;
    for (const QString& name : fieldNames()) {
        // A schema-2 file has no host_name, so the list holds "NULL AS host_name". scanFields sees
        // that NULL and marks the row incomplete.
        list << (columns_.contains(name) ? name : QStringLiteral("NULL AS ") + name);
    }
    selectList_ = list.join(QStringLiteral(", "));
    return {StoreStatus::Ok, path_, {}};
}

QString RecordStore::column(const QString& name) const {
    // A missing column becomes the literal NULL. In a comparison such as "NULL = ?" it matches no
    // row, so filters on it find nothing instead of failing.
    return columns_.contains(name) ? name : QStringLiteral("NULL");
}

StoreOutcome RecordStore::settle(int& schemaFound) {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // A newer program's file is not touched at all, not even its journal mode.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return failure(q.lastError());
    }
    // The version is read before anything else, so a newer program's file is left exactly as it
    // was.
    schemaFound = q.value(0).toInt();
    if (schemaFound > kSchemaVersion) {
        return {StoreStatus::Other, path_,
                QStringLiteral("written by a newer version of the program (schema %1; this one "
                               "knows %2)")
                    .arg(schemaFound)
                    .arg(kSchemaVersion)};
    }
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
        return failure(q.lastError());
    }
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        return {StoreStatus::Other, path_,
                QStringLiteral("no write-ahead log (journal mode %1)").arg(q.value(0).toString())};
    }
    // Without it a commit in WAL mode may be lost to a power failure after it returned.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        return failure(q.lastError());
    }
    q.finish();
    return migrate(schemaFound);
}

StoreOutcome RecordStore::migrate(int found) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // Even with nothing to migrate the version is written: a file SQLite could only open for
    // reading fails here rather than at the first record.
    if (found == kSchemaVersion) {
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
            return failure(q.lastError());
        }
        return {StoreStatus::Ok, path_, {}};
    }
    // Found 2 runs migrations 3, 4 and 5, each in its own transaction. A failure in 4 leaves the
    // file at 3 with 3's columns, and the next open starts from there.
    for (int version = found + 1; version <= kSchemaVersion; ++version) {
        if (!db.transaction()) {
            return failure(db.lastError());
        }
        // Migration n is at index n - 1, since version 1 is the first entry.
        for (const QString& statement : statementsOf(kMigrations[version - 1])) {
            if (!q.exec(statement)) {
                return rollBack(db, q.lastError());
            }
        }
        // The version is part of the same transaction: a step is done whole or not at all.
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version))) {
            return rollBack(db, q.lastError());
        }
        if (!db.commit()) {
            return rollBack(db, db.lastError());
        }
    }
    return {StoreStatus::Ok, path_, {}};
}

StoreSettings RecordStore::settings() const {
    StoreSettings s;
    if (!open_) {
        return s;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next()) {
        s.journalMode = q.value(0).toString();
    }
    if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next()) {
        s.synchronous = q.value(0).toInt();
    }
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
        s.schemaVersion = q.value(0).toInt();
    }
    return s;
}

// One placeholder per column, in fieldNames order, matching the order toFields binds. The insert
// needs every column to exist, which holds for a file migrated to this version.
QString RecordStore::insertStatement() {
    const QStringList& names = fieldNames();
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) {
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO records (%1) VALUES (%2)")
        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

StoreOutcome RecordStore::add(const ProductionRecord& record) {
    if (!open_ || readOnly_) {
        return {StoreStatus::Other, path_,
                open_ ? QStringLiteral("opened to read") : QStringLiteral("not open")};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(insertStatement());
    // Each field goes through bound, so the row stores empty texts and never NULL.
    for (const QString& field : toFields(record)) {
        q.addBindValue(bound(field));
    }
    // Outside a transaction the insert is its own, committed (and synced) when exec returns.
    if (!q.exec()) {
        return failure(q.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

// where and order are SQL text from the callers in this file, and values are bound to the ? marks
// in order. A negative limit means no limit. take receives each row's fields and whether none was
// NULL; returning false stops the scan.
StoreOutcome RecordStore::scanFields(
    const QString& where, const QVariantList& values, const QString& order, int limit,
    const std::function<bool(const QStringList&, bool)>& take) const {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM records").arg(selectList_);
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    sql += QStringLiteral(" ORDER BY ") + order;
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    }
    q.prepare(sql);
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        return failure(q.lastError());
    }
    const auto columns = fieldNames().size();
    QStringList fields;
    // fields is reused for every row; take must copy what it wants to keep.
    fields.reserve(columns);
    while (q.next()) {
        fields.clear();
        bool complete = true;
        for (qsizetype i = 0; i < columns; ++i) {
            const QVariant value = q.value(static_cast<int>(i));
            // Any NULL, whether from a column the file lacks or one stored as NULL, makes the row
            // incomplete.
            complete = complete && !value.isNull();
            fields << value.toString();
        }
        if (!take(fields, complete)) {
            break;
        }
    }
    // An error while stepping through the rows ends the loop like the last row would, so it is
    // checked after the loop.
    if (q.lastError().isValid()) {
        return failure(q.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

StoreOutcome RecordStore::scan(const QString& where, const QVariantList& values,
                               const QString& order, int limit,
                               const std::function<bool(const ProductionRecord&)>& take) const {
    // A row fromFields cannot read is skipped, and the scan goes on to the next.
    return scanFields(where, values, order, limit, [&take](const QStringList& fields, bool) {
        const auto record = fromFields(fields);
        return !record || take(*record);
    });
}

std::vector<ProductionRecord> RecordStore::select(const QString& where, const QVariantList& values,
                                                  const QString& order, int limit) const {
    std::vector<ProductionRecord> found;
    scan(where, values, order, limit, [&found](const ProductionRecord& r) {
        found.push_back(r);
        return true;
    });
    return found;
}

// Terms are joined with AND, and values get one entry per ?, in the order the terms appear. from
// is inclusive and to exclusive.
QString RecordStore::whereOf(const RecordQuery& query, QVariantList& values) const {
    QStringList terms;
    if (query.from.isValid()) {
        terms << QStringLiteral("started_utc >= ?");
        values << utcText(query.from);
    }
    if (query.to.isValid()) {
        terms << QStringLiteral("started_utc < ?");
        values << utcText(query.to);
    }
    // The trigram index needs at least three characters, so a shorter text, or a file without the
    // index, falls back to LIKE.
    if (const QString text = query.search.trimmed(); searchIndexed_ && text.size() >= 3) {
        // One phrase: the text as it stands, found anywhere in either field, case aside.
        QString phrase = text;
        // Doubling quotes keeps the text one phrase: ab"c becomes "ab""c".
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QStringLiteral(
            "rowid IN (SELECT rowid FROM records_search WHERE records_search MATCH ?)");
        values << QLatin1Char('"') + phrase + QLatin1Char('"');
    } else if (!text.isEmpty()) {
        QString pattern = text;
        // The text is matched as it stands, wildcards and all.
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        // 50% becomes %50\%%, so only a literal 50% is found, anywhere in the field.
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        terms << QStringLiteral("(serial_number LIKE ? ESCAPE '\\' OR %1 LIKE ? ESCAPE '\\')")
                     .arg(column(QStringLiteral("unit_label")));
        values << pattern << pattern;
    }
    return terms.join(QStringLiteral(" AND "));
}

std::vector<ProductionRecord> RecordStore::find(const RecordQuery& query, int limit) const {
    QVariantList values;
    const QString where = whereOf(query, values);
    return select(where, values, QStringLiteral("started_utc DESC"), limit);
}

qint64 RecordStore::count(const RecordQuery& query) const {
    if (!open_) {
        return 0;
    }
    QVariantList values;
    const QString where = whereOf(query, values);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM records") +
              (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (q.exec() && q.next()) {
        return q.value(0).toLongLong();
    }
    // The outcome is thrown away. failure() is called so that damage it meets still marks the file
    // for checking. Any failure counts as 0.
    failure(q.lastError());
    return 0;
}

StoreOutcome RecordStore::forEach(const RecordQuery& query,
                                  const std::function<bool(const ProductionRecord&)>& take) const {
    QVariantList values;
    const QString where = whereOf(query, values);
    return scan(where, values, QStringLiteral("started_utc ASC"), -1, take);
}

Exported RecordStore::exportRecords(const RecordQuery& query, ExportFormat format,
                                    const QString& file) const {
    Exported out;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file as it was.
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly)) {
        out.outcome = {StoreStatus::FolderNotWritable, file, target.errorString()};
        return out;
    }
    const bool csv = format == ExportFormat::Csv;
    // JSON lines have no header, so written starts true for them.
    bool written = !csv || target.write(csvHeader()) >= 0;
    QVariantList values;
    const QString where = whereOf(query, values);
    const StoreOutcome read = scanFields(where, values, QStringLiteral("started_utc ASC"), -1,
                                         [&](const QStringList& fields, bool complete) {
                                             // A CSV row holds the fields as they are stored. A
                                             // record kept before some of its columns existed goes
                                             // through the record, which gives those their meaning.
                                             QByteArray bytes;
                                             if (csv && complete) {
                                                 bytes = csvRow(fields);
                                             } else if (const auto record = fromFields(fields)) {
                                                 bytes = csv ? csvRow(*record) : jsonLine(*record);
                                             } else {
                                                 // An unreadable row is left out of the export and
                                                 // the scan goes on.
                                                 return true;
                                             }
                                             // A short write ends the scan, and written then stays
                                             // false for the check below.
                                             written = target.write(bytes) == bytes.size();
                                             out.records += written ? 1 : 0;
                                             return written;
                                         });
    if (!read.ok()) {
        target.cancelWriting();
        out.outcome = read;
        out.records = 0;
        return out;
    }
    // A failed write or commit discards the temporary file, and the export reports no records.
    if (!written || !target.commit()) {
        const bool full = target.error() == QFileDevice::ResourceError;
        target.cancelWriting();
        out.outcome = {full ? StoreStatus::DiskFull : StoreStatus::Other, file,
                       target.errorString()};
        out.records = 0;
        return out;
    }
    out.outcome = {StoreStatus::Ok, file, {}};
    return out;
}

std::vector<ProductionRecord> RecordStore::history(const QString& unitLabel,
                                                   const QString& serialNumber) const {
    QStringList terms;
    QVariantList values;
    // A record with either the label or the serial number matches. With both empty there is
    // nothing to look for.
    if (!unitLabel.isEmpty()) {
        terms << column(QStringLiteral("unit_label")) + QStringLiteral(" = ?");
        values << unitLabel;
    }
    if (!serialNumber.isEmpty()) {
        terms << QStringLiteral("serial_number = ?");
        values << serialNumber;
    }
    if (terms.isEmpty()) {
        return {};
    }
    return select(terms.join(QStringLiteral(" OR ")), values, QStringLiteral("started_utc ASC"),
                  -1);
}

StoreOutcome RecordStore::forEachTest(const QDateTime& from, const QDateTime& to,
                                      const std::function<void(const TestRow&)>& take) const {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Only the five columns a yield tally needs are read. A missing unit_label or failure_code
    // column reads as NULL, which toString gives as an empty text.
    q.prepare(
        QStringLiteral("SELECT started_utc, %1, serial_number, verdict, %2 FROM records"
                       " WHERE started_utc >= ? AND started_utc < ? ORDER BY started_utc")
            .arg(column(QStringLiteral("unit_label")), column(QStringLiteral("failure_code"))));
    q.addBindValue(utcText(from));
    q.addBindValue(utcText(to));
    if (!q.exec()) {
        return failure(q.lastError());
    }
    while (q.next()) {
        take(testRowFrom(fromStoredText(q.value(0).toString()), q.value(1).toString(),
                         q.value(2).toString(), q.value(3).toString(), q.value(4).toString()));
    }
    if (q.lastError().isValid()) {
        return failure(q.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

YieldFigures RecordStore::figures(const QDateTime& from, const QDateTime& to) const {
    YieldTally tally(from, to);
    // Failures while reading are not reported; the figures cover the rows read up to that point.
    forEachTest(from, to, [&tally](const TestRow& row) { tally.add(row); });
    return tally.figures();
}

// All records go in one transaction, so either every record is stored or none is. Each record
// rebinds the prepared statement by position.
StoreOutcome RecordStore::addMany(const std::vector<ProductionRecord>& records) {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        return failure(db.lastError());
    }
    QSqlQuery q(db);
    q.prepare(insertStatement());
    for (const ProductionRecord& record : records) {
        const QStringList fields = toFields(record);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            q.bindValue(static_cast<int>(i), bound(fields[i]));
        }
        if (!q.exec()) {
            return rollBack(db, q.lastError());
        }
    }
    if (!db.commit()) {
        return rollBack(db, db.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

std::vector<ProductionRecord> RecordStore::last(int count) const {
    // The count newest records, newest first.
    return select({}, {}, QStringLiteral("started_utc DESC"), count);
}

std::vector<ProductionRecord> RecordStore::bySerialNumber(const QString& text, int limit) const {
    // Uses the search text of find, which also matches unit labels.
    return find({{}, {}, text}, limit);
}

std::optional<ProductionRecord> RecordStore::passedBefore(const QString& serialNumber) const {
    if (serialNumber.isEmpty()) {
        return std::nullopt;
    }
    // Compares with the stored verdict text 'passed'. Only the newest matching record is returned.
    auto found = select(QStringLiteral("serial_number = ? AND verdict = 'passed'"), {serialNumber},
                        QStringLiteral("started_utc DESC"), 1);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<ProductionRecord> RecordStore::between(const QDate& first, const QDate& last) const {
    // The last day is included: first = last gives the span from that day's local midnight to the
    // next.
    return select(QStringLiteral("started_utc >= ? AND started_utc < ?"),
                  {utcOfLocalMidnight(first), utcOfLocalMidnight(last.addDays(1))},
                  QStringLiteral("started_utc ASC"), -1);
}

StoreOutcome RecordStore::rollBack(QSqlDatabase& db, const QSqlError& error) const {
    // The outcome is taken before the rollback, which may set an error of its own.
    StoreOutcome out = failure(error);
    // The rollback's own result is not looked at.
    db.rollback();
    return out;
}

// An empty text for a closed store, an unknown name or a failed query.
QString RecordStore::stationSetting(const QString& name) const {
    if (!open_) {
        return {};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT value FROM station WHERE name = ?"));
    q.addBindValue(name);
    if (q.exec() && q.next()) {
        return q.value(0).toString();
    }
    return {};
}

StoreOutcome RecordStore::setStationSetting(const QString& name, const QString& value) {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Adds the setting or replaces its value. The name is the table's primary key, so each name is
    // held once.
    q.prepare(
        QStringLiteral("INSERT INTO station (name, value) VALUES (?, ?)"
                       " ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    q.addBindValue(name);
    q.addBindValue(bound(value));
    if (!q.exec()) {
        return failure(q.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

// condition is raw SQL from the callers in this file. Any failure counts as 0.
int RecordStore::countWhere(const QString& condition) const {
    if (!open_) {
        return 0;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(QStringLiteral("SELECT count(*) FROM records WHERE ") + condition) && q.next()) {
        return q.value(0).toInt();
    }
    return 0;
}

int RecordStore::waitingCount() const {
    return countWhere(QStringLiteral("sent = 0"));
}

int RecordStore::refusedCount() const {
    // Refusals (sent = 2) exist only from schema 4 on, when line_refusal came in.
    return columns_.contains(QStringLiteral("line_refusal"))
               ? countWhere(QStringLiteral("sent = 2"))
               : 0;
}

QString RecordStore::lastRefusal() const {
    if (!open_ || !columns_.contains(QStringLiteral("line_refusal"))) {
        return {};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The newest refused record's text.
    if (q.exec(QStringLiteral("SELECT line_refusal FROM records WHERE sent = 2"
                              " ORDER BY started_utc DESC LIMIT 1")) &&
        q.next()) {
        return q.value(0).toString();
    }
    return {};
}

StoreOutcome RecordStore::markRefused(const QString& key, const QString& words) {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // A key that matches no record changes nothing and still reports success.
    q.prepare(QStringLiteral("UPDATE records SET sent = 2, line_refusal = ? WHERE record_key = ?"));
    q.addBindValue(words);
    q.addBindValue(key);
    if (!q.exec()) {
        return failure(q.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

std::vector<ProductionRecord> RecordStore::waiting(int limit) const {
    // The oldest waiting records first, so they go to the line database in the order they were
    // made.
    return select(QStringLiteral("sent = 0"), {}, QStringLiteral("started_utc ASC"), limit);
}

// All keys change in one transaction; a failure on any one leaves every record as it was.
StoreOutcome RecordStore::markSent(const QStringList& keys) {
    if (!open_) {
        return {StoreStatus::Other, path_, QStringLiteral("not open")};
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        return failure(db.lastError());
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE records SET sent = 1 WHERE record_key = ?"));
    for (const QString& key : keys) {
        q.bindValue(0, key);
        if (!q.exec()) {
            return rollBack(db, q.lastError());
        }
    }
    if (!db.commit()) {
        return rollBack(db, db.lastError());
    }
    return {StoreStatus::Ok, path_, {}};
}

StoreOutcome writeFileWhole(const QString& file, const QByteArray& bytes) {
    // The bytes go to a temporary file that replaces the target only on commit, so the file is
    // never left half written. A ResourceError is reported as a full disk.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return {StoreStatus::FolderNotWritable, file, out.errorString()};
    }
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        const bool full = out.error() == QFileDevice::ResourceError;
        return {full ? StoreStatus::DiskFull : StoreStatus::Other, file, out.errorString()};
    }
    return {StoreStatus::Ok, file, {}};
}

}  // namespace vfd::records

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "records/line_sender.h"
#include "records/production_record.h"
#include "records/record_store.h"
#include "records/yield.h"
#include "testtool/production_run/screen_run.h"

namespace vfd::testtool {

struct RecorderSetup {
    QString recordsPath;  // the station's records file; empty: the user's data folder
    QString station;      // the station's name in its records; empty: this computer's name
    QString toolVersion;  // empty: this build's
    // What the system knows of the adapter behind a device: its serial number, or empty.
    std::function<QString(const QString& device)> adapterSerial;
};

// What a test starts with besides the run's own choice: who tests which unit on which line.
struct RunStart {
    ScreenRunChoice choice;
    std::string portLabel;     // "com 3"
    std::string lineSettings;  // "9600,n,8,1"
    QString unitLabel;         // typed or scanned into "Unit"; may be empty
    QString operatorName;
    QString settingsFile;  // the file loaded for a File Setting option, as chosen
    QString settingsFileSha256;
};

// The line database as the station sees it: how many records wait, and what the last try ran
// into (empty when it went well, or nothing was tried).
struct LineState {
    bool configured = false;
    int waiting = 0;
    QString problem;
};

// Keeps the record of every screen test, with no window: the run's listener turns the run's
// typed report into a record, keeps it in the station's store before the verdict is shown, and
// offers it to the line database between tests. The window (or a test, or a program without a
// window) tells it when a test begins and hears what it should show.
class Recorder : public RunListener {
public:
    // The name the station's operator is kept under between runs.
    static inline const QString kOperatorSetting = QStringLiteral("operator");

    explicit Recorder(RecorderSetup setup = {});
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens the station's records (a damaged file is set aside and a new one started) and the
    // line database on them. What stood in the way otherwise.
    records::OpenResult open();
    // Whether a record can be kept now; a store that could not be opened is tried again, since
    // the place may have been mended since. A file set aside on the way is handed to onSetAside.
    records::StoreOutcome ready();

    // A test begins now.
    void begin(const RunStart& start);
    bool recording() const { return recording_; }
    // The program ends while a test runs: its record is kept with what the run learnt so far,
    // ended early by Exit.
    void abandon(const RunReport& soFar);

    // RunListener
    void serialNumberRead(const std::string& number) override;
    void concluded(const RunReport& report) override;

    // The record of the test in progress, or of the last one.
    const records::ProductionRecord& lastRecord() const { return record_; }
    records::RecordStore& store() { return *store_; }
    const QString& station() const { return station_; }

    // The figures for the window: since the recorder was opened, and since the local midnight
    // (`now`). Kept up to date as records are kept, not counted again from the store.
    records::YieldFigures figuresSinceStart() const;
    records::YieldFigures figuresToday(const QDateTime& now = QDateTime::currentDateTime());

    // The operator kept between runs; empty before anyone was named.
    QString rememberedOperator() const;
    void rememberOperator(const QString& name);

    // Sends the records on to the line database given in libpq's keyword form; empty: none.
    // Gives why the connection text cannot be used, or nothing.
    QString useLineDatabase(const QString& conninfo);
    const QString& lineDatabase() const { return lineDatabase_; }
    // Offers the waiting records to the line database (after a failure, only once its wait is
    // over) on the sender's own thread, and says how it stands now; onLineChanged tells when the
    // try has ended.
    LineState syncDue();
    // How it stands, without asking the server.
    LineState lineState() const;
    // The sender, while a line database is in use: for programs without a window and tests.
    records::LineSender* lineSender() { return lineSender_.get(); }

    // Told to the window: a record could not be kept, a damaged file was set aside, a serial
    // number read now passed before ("VD000001 passed before, 09:14 on station 3"), a record was
    // kept.
    std::function<void(const records::StoreOutcome&)> onKeepFailed;
    std::function<void(const records::SetAside&)> onSetAside;
    std::function<void(const QString&)> onPassedBefore;
    std::function<void()> onKept;
    std::function<void()> onLineChanged;

    // The record a report gives, with the start's facts; what concluded() keeps.
    static records::ProductionRecord recordOf(const records::ProductionRecord& begun,
                                              const RunStart& start, const RunReport& report);

private:
    void keep();
    void startTallies(const QDateTime& now);

    RecorderSetup setup_;
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<records::LineSender> lineSender_;
    QString lineDatabase_;
    QString lineProblem_;
    QString station_;
    QDateTime createdAt_;
    std::optional<records::YieldTally> sinceStart_;
    std::optional<records::YieldTally> today_;
    QDate todayDate_;
    RunStart start_;
    records::ProductionRecord record_;
    QElapsedTimer runTimer_;
    bool recording_ = false;
};

}  // namespace vfd::testtool

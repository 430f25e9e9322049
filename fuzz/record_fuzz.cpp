// SPDX-License-Identifier: GPL-3.0-or-later
// From what a display answers to the record a station keeps and hands on: a screen test whose
// identity and serial-number answers come from the fuzz input, its report made into a record by
// the recorder, and that record as the store's columns, a CSV row and a JSON line. Whatever the
// display sent, no text holds a control character, no CSV cell can run as a formula, and every
// form reads back as the same record.
//
// Input: the model, then the unit label's length and bytes, then the identity answers and the
// serial-number answer, each a length and its bytes.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/protocol.h"
#include "fuzz_check.h"
#include "records/csv.h"
#include "records/json_lines.h"
#include "records/record_fields.h"
#include "support/fake_clock.h"
#include "support/fake_port.h"
#include "support/recording_operator.h"
#include "testtool/models.h"
#include "testtool/recorder.h"

namespace {

using namespace vfd;
using Bytes = std::vector<std::uint8_t>;

bool endsWith(const Bytes& data, std::span<const std::uint8_t> tail) {
    return data.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(),
                      data.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Keeps the report a run hands over.
struct Keeper : testtool::RunListener {
    void serialNumberRead(const std::string&) override {}
    void concluded(const testtool::RunReport& report) override { kept = report; }
    testtool::RunReport kept;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader in(data, size);
    testtool::ScreenRunChoice choice;
    choice.model = testtool::kModelOptions[in.byte() % testtool::kModelOptions.size()].model;
    choice.fileImage = device::BodyBytes{};
    choice.sn = true;
    const auto label = in.take(in.byte());
    std::vector<Bytes> answers;
    while (in.remaining() > 0) {
        const auto answer = in.take(in.byte());
        answers.emplace_back(answer.begin(), answer.end());
    }

    testing::FakeClock clock;
    testing::FakePort port{clock};
    testing::RecordingOperator op;
    testtool::SerialLine line{
        port, clock,   link::PortLookup{"/ports", [](const std::string&) { return false; }},
        1,    "com 1", "9600,n,8,1",
        {}};
    std::size_t next = 0;
    port.setResponder([&](testing::FakePort& p, std::span<const std::uint8_t>) {
        const Bytes& written = p.writtenData();
        if ((endsWith(written, device::kIdentityQuery) ||
             endsWith(written, device::kSerialQuery)) &&
            next < answers.size() && !answers[next].empty()) {
            p.feedAfter(10, answers[next]);
        }
        if (endsWith(written, device::kIdentityQuery) || endsWith(written, device::kSerialQuery)) {
            ++next;
        }
    });
    Keeper keeper;
    testtool::ScreenRun run(op, [] { return device::Date{2026, 12, 6}; });
    run.setListener(&keeper);
    run.run(line, choice);

    const testtool::RunStart start{choice,
                                   line.portLabel,
                                   line.settingsText,
                                   QString::fromLatin1(reinterpret_cast<const char*>(label.data()),
                                                       static_cast<qsizetype>(label.size())),
                                   QStringLiteral("fuzz"),
                                   QStringLiteral("/line/shop.vfd"),
                                   {}};
    records::ProductionRecord begun = records::beginRecord(QStringLiteral("station"));
    begun.unitLabel = records::safeText(start.unitLabel);
    const records::ProductionRecord record =
        testtool::Recorder::recordOf(begun, start, keeper.kept);

    // The store's columns: nothing a terminal, a spreadsheet or a database driver would act on.
    const QStringList fields = records::toFields(record);
    for (const QString& field : fields) {
        for (const QChar c : field) {
            FUZZ_CHECK(!isControl(c.unicode()));
        }
    }
    const auto back = records::fromFields(fields);
    FUZZ_CHECK(back.has_value() && *back == record);

    // A CSV row: no cell a spreadsheet runs, and the same record read back.
    const QByteArray csv = records::recordsCsv({record});
    const auto rows = records::parseCsv(csv);
    FUZZ_CHECK(rows.has_value() && rows->size() == 2);
    for (const QString& cell : (*rows)[1]) {
        FUZZ_CHECK(cell.isEmpty() || !QStringLiteral("=+-@\t\r").contains(cell[0]));
    }
    const auto fromCsv = records::recordsFromCsv(csv);
    FUZZ_CHECK(fromCsv.has_value() && fromCsv->size() == 1 && fromCsv->front() == record);

    // A JSON line: one line, and the same texts in it.
    const QByteArray json = records::jsonLine(record);
    FUZZ_CHECK(json.endsWith('\n') && json.count('\n') == 1);
    for (const char c : json.chopped(1)) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    FUZZ_CHECK(object.value(QStringLiteral("serial_number")).toString() == record.serialNumber);
    FUZZ_CHECK(object.value(QStringLiteral("identity_reply")).toString() == record.identityReply);
    FUZZ_CHECK(object.value(QStringLiteral("unit_label")).toString() == record.unitLabel);
    return 0;
}

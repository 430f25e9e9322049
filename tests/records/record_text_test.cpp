// SPDX-License-Identifier: GPL-3.0-or-later
// A record as the texts every store and export writes: display bytes made safe, the columns, and
// one JSON line.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "records/json_lines.h"
#include "records/record_fields.h"
#include "records_fixture.h"

namespace vfd::records {
namespace {

// safeText writes each control character as \x and two uppercase hex digits: NUL, CR, ESC, the C1
// character 0x85 and DEL alike. The printable characters around them, such as "[31", are kept.
TEST(RecordText, ControlCharactersAreWrittenOutAndNothingElseChanges) {
    struct Case {
        QString text;
        QString safe;
    };
    const Case cases[] = {
        {QStringLiteral("VD000001"), QStringLiteral("VD000001")},
        {QString::fromLatin1("VD\0\r\x1b[31", 8), QStringLiteral("VD\\x00\\x0D\\x1B[31")},
        {QStringLiteral("a\nb\tc\x7f"), QStringLiteral("a\\x0Ab\\x09c\\x7F")},
        {QString(QChar(0x85)) + QStringLiteral("x"), QStringLiteral("\\x85x")},
        // Letters of any script, and a backslash, stay as they are.
        {QStringLiteral("Größe \u0416 C:\\line"), QStringLiteral("Größe \u0416 C:\\line")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeText(c.text), c.safe) << c.safe.toStdString();
        // Running safeText a second time changes nothing, because the escaped form holds only
        // printable characters and a backslash is left as it is.
        EXPECT_EQ(safeText(c.safe), c.safe) << "twice is once: " << c.safe.toStdString();
    }
    const std::uint8_t bytes[] = {0x56, 0x00, 0x0D, 0xFF};
    // hexText writes two uppercase hex digits per byte, with no separator.
    EXPECT_EQ(hexText(bytes), QStringLiteral("56000DFF"));
    // As sha256sum prints it.
    EXPECT_EQ(sha256Text("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// Control characters are placed in the serial number, the unit label and a step's detail. No field
// of toFields() may hold a character below 0x20.
TEST(RecordText, EveryTextColumnIsSafeWhateverTheRecordHolds) {
    ProductionRecord r = testing::fullRecord();
    r.serialNumber = QString::fromLatin1("VD\0\x01", 4);
    r.unitLabel = QStringLiteral("U\r\n1");
    r.step(Step::Identity).detail = QStringLiteral("line 1\nline 2");
    const QStringList fields = toFields(r);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        for (const QChar c : fields[i]) {
            EXPECT_GE(c.unicode(), 0x20) << fieldNames()[i].toStdString();
        }
    }
    EXPECT_EQ(fields[fieldNames().indexOf(QStringLiteral("serial_number"))],
              QStringLiteral("VD\\x00\\x01"));
    // unit_identity does not copy the label text: for this record, whose label holds CR LF, the
    // column reads "label".
    EXPECT_EQ(fields[fieldNames().indexOf(QStringLiteral("unit_identity"))],
              QStringLiteral("label"));
}

TEST(RecordText, AJsonLineHoldsTheStepsInTheirOrder) {
    const ProductionRecord r = testing::fullRecord();
    const QByteArray line = jsonLine(r);
    // The record is written as one JSON line, ending in its only newline.
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(o.value("record_key").toString(), r.key);
    EXPECT_EQ(o.value("unit_label").toString(), r.unitLabel);
    EXPECT_EQ(o.value("failure_code").toString(), "readback.mismatch");
    EXPECT_EQ(o.value("duration_ms").toDouble(), 3412);
    // The steps' own columns are in the steps, not beside them.
    EXPECT_FALSE(o.contains("identity_detail"));
    EXPECT_TRUE(o.contains("identity_reply"));
    const QJsonArray steps = o.value("steps").toArray();
    ASSERT_EQ(steps.size(), kStepCount);
    // The steps array is indexed by each Step's value; its start and duration are numbers in
    // milliseconds.
    const QJsonObject image = steps[static_cast<int>(Step::TestImage)].toObject();
    EXPECT_EQ(image.value("name").toString(), "test_image");
    EXPECT_EQ(image.value("outcome").toString(), "failed");
    EXPECT_EQ(image.value("code").toString(), "readback.mismatch");
    EXPECT_EQ(image.value("start").toDouble(), 4100);
    EXPECT_EQ(image.value("duration").toDouble(), 400);
    EXPECT_EQ(image.value("origin").toString(), "test image");
    EXPECT_EQ(image.value("sha256").toString(), sha256Text("test"));
    const QJsonObject notRun = steps[static_cast<int>(Step::DefaultDownload)].toObject();
    EXPECT_EQ(notRun.value("outcome").toString(), "not run");
    // A step that was not run has a null start, and a step with no origin leaves the key out.
    EXPECT_TRUE(notRun.value("start").isNull());
    EXPECT_FALSE(steps[static_cast<int>(Step::Identity)].toObject().contains("origin"));
}

TEST(RecordText, FieldsReadBackAsTheSameRecordAndRefuseWhatTheyCannotRead) {
    const ProductionRecord r = testing::fullRecord();
    EXPECT_EQ(fromFields(toFields(r)), r);
    // broken() puts one value into one column and tells whether fromFields() still reads the
    // record.
    const auto broken = [&](const char* column, const char* value) {
        QStringList fields = toFields(r);
        fields[fieldNames().indexOf(QLatin1String(column))] = QLatin1String(value);
        return fromFields(fields).has_value();
    };
    // An unknown failure code, a start that is not a number, and an unknown outcome are all
    // refused.
    EXPECT_FALSE(broken("test_image_code", "readback.oops"));
    EXPECT_FALSE(broken("identity_start_ms", "soon"));
    EXPECT_FALSE(broken("visual_test", "fine"));
    // What an older record never had is empty, and that is read as unknown.
    EXPECT_TRUE(broken("identity_start_ms", ""));
    EXPECT_TRUE(broken("failure_code", ""));
}

}  // namespace
}  // namespace vfd::records

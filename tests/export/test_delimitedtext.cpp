// The bytes of the text saves; what they share with the workbook through the scratch file is in
// test_scratchfile.
#include "TestFiles.h"
#include "TestTable.h"

#include "export/DelimitedText.h"

#include "TestClasses.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>

using namespace quorvant;

class TestDelimitedText : public QObject {
    Q_OBJECT

private slots:
    void writesExactBytes_data();
    void writesExactBytes();
};

void TestDelimitedText::writesExactBytes_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("expected");

    for (const char s : { ';', ' ' }) {
        const QByteArray sep(1, s);
        const QByteArray name = s == ';' ? "semicolon: " : "blank: ";
        QTest::newRow(name + "header only") << s << Rows {} << headerLine(s);
        QTest::newRow(name + "name only") << s << Rows { { "Name", "", "", "", "" } }
                                          << headerLine(s) + sep + "Name" + sep + sep + sep + sep + "\r\n";
        QTest::newRow(name + "separator, quote and line break in cells")
            << s << Rows { { "A" + std::string(1, s) + "B", "say \"hi\"", "one\r\ntwo", "", " x " } }
            << headerLine(s) + sep + "A" + sep + "B" + sep + "say \"hi\"" + sep + "one\r\ntwo" + sep + sep
                + " x " + "\r\n";
        QTest::newRow(name + "rows in order, Cyrillic kept as bytes")
            << s << Rows { { "\xCE\xCE\xCE", "a@b.ru", "", "123", "" }, { "B", "", "c@d.ru", "", "0456" } }
            << headerLine(s) + sep + "\xCE\xCE\xCE" + sep + "a@b.ru" + sep + sep + "123" + sep + "\r\n" + sep
                + "B" + sep + sep + "c@d.ru" + sep + sep + "0456" + "\r\n";
    }
    // The text goes out through a buffer of 64 KiB: lines and cells that end just short of
    // it, on it and past it, and cells bigger than it.
    Rows rows(1800, { "Company", "mail@example.ru", "", "79161234567", "" }); // 37 bytes a line
    rows.push_back({ std::string(65536, 'a'), "", "", "", "" });
    rows.push_back({ "", std::string(65535, 'b'), std::string(65537, 'c'), "x", "" });
    rows.push_back({ std::string(200000, '\xC6'), "", "", "", "" });
    for (int i = 0; i < 2000; ++i)
        rows.push_back({ std::string(std::size_t(i % 97), 'd'), "", "", "", "e" });
    QTest::newRow("cells around and past the write buffer") << ';' << rows << delimitedFile(rows, ';');
}

void TestDelimitedText::writesExactBytes()
{
    QFETCH(char, separator);
    QFETCH(Rows, rows);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString fileName = dir.filePath("out.csv");
    saveDelimited(tableOf(rows), separator, fileName);
    QCOMPARE(readFile(fileName), expected);
}

QUORVANT_TEST_GUILESS_MAIN(TestDelimitedText)
#include "test_delimitedtext.moc"

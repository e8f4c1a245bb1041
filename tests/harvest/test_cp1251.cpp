/*
 * Checks the conversions between UTF-8, QString, Unicode and the single bytes of the code page,
 * mostly with tables of input and expected output. Two kinds of trouble are kept apart: a
 * character that the code page lacks becomes a question mark, while a broken UTF-8 sequence makes
 * the whole result empty. A slot with a table runs once for each row of the _data slot that shares
 * its name and fetches the values by column name.
 */
#include "harvest/Cp1251.h"

#include <QTest>

using namespace quorvant;

namespace {
QByteArray bytes(const std::string& text)
{
    // Takes the full size of the string, so the comparisons also cover bytes after a NUL.
    return QByteArray::fromStdString(text);
}
std::string_view view(const QByteArray& data)
{
    // The view borrows the array's bytes, so the array must outlive it.
    return std::string_view(data.constData(), static_cast<std::size_t>(data.size()));
}
} // namespace

class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void fromUtf8Decodes_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("ascii and line breaks")
            << QByteArray("<b>A z</b>\r\n") << QByteArray("<b>A z</b>\r\n");
        QTest::newRow("NUL stays") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3);
        QTest::newRow("cyrillic") << QByteArray("Привет, мир")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
        QTest::newRow("yo") << QByteArray("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("three-byte signs") << QByteArray("€№—…") << QByteArray("\x88\xB9\x97\x85");
        // The two bytes decode to U+0098, (0x02 << 6) | 0x18, which comes out as the byte 0x98 and
        // not as a question mark.
        QTest::newRow("unassigned 0x98") << QByteArray("\xC2\x98") << QByteArray("\x98");
        QTest::newRow("missing latin") << QByteArray("café") << QByteArray("caf?");
        QTest::newRow("missing CJK") << QByteArray("a中b") << QByteArray("a?b");
        // These bytes have the regular three-byte form and give U+D800. That counts as one missing
        // character, so the text isn't emptied.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QByteArray("?");
    }
    void fromUtf8Decodes()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(cp1251::fromUtf8(view(utf8))), expected);
    }

    // Any broken sequence anywhere empties the whole text.
    void fromUtf8RefusesBrokenText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        // The literal is split because a hex escape takes in every hex digit after it, and a, b
        // and c are hex digits.
        QTest::newRow("stray continuation first") << QByteArray("\x80"
                                                                "abc");
        QTest::newRow("stray continuation inside") << QByteArray("ab\xBF"
                                                                 "c");
        QTest::newRow("two-byte cut by the end") << QByteArray("Привет\xD0");
        QTest::newRow("three-byte cut by the end") << QByteArray("abc\xE2\x82");
        QTest::newRow("two-byte without continuation") << QByteArray("\xD0"
                                                                     "A");
        QTest::newRow("three-byte bad second") << QByteArray("\xE2"
                                                             "A\xAC");
        QTest::newRow("three-byte bad third") << QByteArray("\xE2\x82"
                                                            "A");
        // Valid UTF-8, yet refused like broken text: the surrounding ok is lost too. The same kind
        // of character in a QString gives a question mark instead.
        QTest::newRow("four-byte emoji") << QByteArray("ok \xF0\x9F\x98\x80 ok");
        QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80");
        QTest::newRow("0xFF") << QByteArray("a\xFF");
    }
    void fromUtf8RefusesBrokenText()
    {
        QFETCH(QByteArray, utf8);
        QCOMPARE(bytes(cp1251::fromUtf8(view(utf8))), QByteArray());
    }

    void everyByteRoundTrips()
    {
        // Covers the NUL and the unassigned 0x98 as well, so no byte value may be lost or merged
        // with another on the way.
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            QCOMPARE(bytes(cp1251::fromUtf8(cp1251::toUtf8(one))), bytes(one));
            QCOMPARE(bytes(cp1251::fromQString(cp1251::toQString(one))), bytes(one));
            QCOMPARE(cp1251::fromUnicode(cp1251::toUnicode(static_cast<unsigned char>(b))), one[0]);
        }
        // Fixed texts are needed besides the round trips, which would also pass if both directions
        // shared the same wrong mapping.
        QCOMPARE(cp1251::toQString("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
        QCOMPARE(bytes(cp1251::toUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \x88")), QByteArray("Привет €"));
    }

    void fromQStringReplacesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // The 1 stands in a literal of its own, or it would be read as part of the hex escape.
        QTest::newRow("cyrillic") << QStringLiteral("Ёж №1")
                                  << QByteArray("\xA8\xE6 \xB9"
                                                "1");
        QTest::newRow("missing BMP") << QStringLiteral("café 中") << QByteArray("caf? ?");
        QTest::newRow("surrogate pair is one char") << QStringLiteral("a😀b") << QByteArray("a?b");
        // Half a pair gives a question mark of its own and doesn't swallow the b after it.
        QTest::newRow("lone high surrogate")
            << (QString("a") + QChar(0xD83D) + QString("b")) << QByteArray("a?b");
        QTest::newRow("lone low surrogate") << (QString("a") + QChar(0xDE00)) << QByteArray("a?");
        QTest::newRow("high surrogate at the end") << (QString("a") + QChar(0xD83D)) << QByteArray("a?");
    }
    void fromQStringReplacesWhatIsMissing()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(cp1251::fromQString(text)), expected);
    }
};

QTEST_APPLESS_MAIN(TestCp1251)
#include "test_cp1251.moc"

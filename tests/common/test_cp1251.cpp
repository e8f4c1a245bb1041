#include "common/Cp1251.h"

#include "TestClasses.h"

#include <QTest>

#include <optional>
#include <random>
#include <vector>

using namespace quorvant;

namespace {
std::string_view view(const QByteArray& data)
{
    return std::string_view(data.constData(), static_cast<std::size_t>(data.size()));
}

// Characters a Russian page is made of: ASCII markup and every two-byte Cyrillic form
// (U+0400..U+047F: А..я, Ё, ё, Ђ, ѓ and the old letters the code page lacks), and, when
// `others` is set, signs and letters of other kinds between them.
std::vector<QString> pageCharacters(bool others)
{
    std::vector<QString> made;
    for (const char c : std::string_view("<a href=\"/x\">z 09\n\r\t;:-"))
        made.push_back(QString(QLatin1Char(c)));
    for (char16_t u = 0x0400; u <= 0x047F; ++u)
        made.push_back(QString(QChar(u)));
    if (others) {
        for (const char* sign : { "Ґ", "ґ", "«", "»", "\u00A0", "²", "№", "—", "€", "é", "中", "\u0080" })
            made.push_back(QString::fromUtf8(sign));
    }
    return made;
}

// Random text of the page's characters, as UTF-8 and as the Windows-1251 it decodes to.
struct PageSample {
    QByteArray utf8;
    QByteArray expected;
};
PageSample randomPage(std::mt19937& random, int characters, bool others)
{
    static const std::vector<QString> cyrillic = pageCharacters(false);
    static const std::vector<QString> mixed = pageCharacters(true);
    const auto& pool = others ? mixed : cyrillic;
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    PageSample sample;
    for (int i = 0; i < characters; ++i) {
        const QString& c = pool[pick(random)];
        sample.utf8 += c.toUtf8();
        sample.expected += bytes(cp1251::fromQString(c));
    }
    return sample;
}
// The decoder as plainly as it can be written, one character at a time: what the real one,
// which takes ASCII words and runs of letters at once, must match on any input.
std::string referenceFromUtf8(std::string_view in)
{
    std::string out;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const auto continuation = [&](std::size_t i) { return i < in.size() && (at(i) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < in.size();) {
        const unsigned b = at(i);
        if (b < 0x80) {
            out += static_cast<char>(b);
            i += 1;
        } else if (b >= 0xC0 && b < 0xE0 && continuation(i + 1)) {
            out += cp1251::fromUnicode(char16_t(((b & 0x1F) << 6) | (at(i + 1) & 0x3F)));
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
            out += cp1251::fromUnicode(
                char16_t(((b & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F)));
            i += 3;
        } else {
            return {};
        }
    }
    return out;
}

// Random bytes made of ASCII runs, two- and three-byte forms (overlong ones and encoded
// surrogates too) and, in half the cases, broken pieces; cut anywhere in a quarter of them.
std::string randomUtf8(std::mt19937& random)
{
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto continuation = [&] { return static_cast<char>(0x80 + below(0x40)); };
    const std::size_t length = below(65);
    const bool broken = below(2) == 0;
    std::string text;
    while (text.size() < length) {
        switch (below(broken ? 8 : 6)) {
        case 0:
        case 1:
            for (unsigned n = 1 + below(12); n > 0; --n)
                text += static_cast<char>(below(0x80));
            break;
        case 2:
        case 3: // mostly Cyrillic letters, sometimes any lead
            text += static_cast<char>(below(4) != 0 ? 0xD0 + below(2) : 0xC0 + below(0x20));
            text += continuation();
            break;
        case 4:
            text += static_cast<char>(below(4) != 0 ? 0xE2 : 0xE0 + below(0x10));
            text += continuation();
            text += continuation();
            break;
        case 5:
            text += ' ';
            break;
        case 6: // a byte that cannot start a character, or a lead without its continuation
            text += static_cast<char>(0x80 + below(0x80));
            break;
        default: // a four-byte form
            text += static_cast<char>(0xF0 + below(8));
            text += continuation();
            text += continuation();
            text += continuation();
            break;
        }
    }
    if (below(4) == 0)
        text.resize(length);
    return text;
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
        QTest::newRow("unassigned 0x98") << QByteArray("\xC2\x98") << QByteArray("\x98");
        QTest::newRow("missing latin") << QByteArray("café") << QByteArray("caf?");
        QTest::newRow("missing CJK") << QByteArray("a中b") << QByteArray("a?b");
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
        QTest::newRow("four-byte emoji") << QByteArray("ok \xF0\x9F\x98\x80 ok");
        QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80");
        QTest::newRow("0xFF") << QByteArray("a\xFF");
    }
    void fromUtf8RefusesBrokenText()
    {
        QFETCH(QByteArray, utf8);
        QCOMPARE(bytes(cp1251::fromUtf8(view(utf8))), QByteArray());
    }

    // Plain ASCII is copied eight bytes at a time: the result must be the same as character by
    // character, wherever the other characters fall.
    void longTextDecodesCharacterByCharacter()
    {
        std::mt19937 random(1251);
        for (int round = 0; round < 4000; ++round) {
            const PageSample page = randomPage(random, round % 131, round % 2 == 0);
            QCOMPARE(bytes(cp1251::fromUtf8(view(page.utf8))), page.expected);
            std::string inPlace = page.utf8.toStdString();
            cp1251::fromUtf8InPlace(inPlace);
            QCOMPARE(bytes(inPlace), page.expected);
        }
        // One letter among ASCII or among other letters, at every alignment.
        for (const QChar filler : { QChar('a'), QChar(0x0436) }) { // a, ж
            for (int at = 0; at < 72; ++at) {
                QString text(100, filler);
                text[at] = QChar(0x0451); // ё
                QCOMPARE(bytes(cp1251::fromUtf8(view(text.toUtf8()))), bytes(cp1251::fromQString(text)));
            }
        }
    }

    // Any input, broken or not, decodes as the one-character-at-a-time reference does.
    void matchesReferenceOnRandomBytes()
    {
        std::mt19937 random(2025);
        int decoded = 0;
        for (int round = 0; round < 20000; ++round) {
            const std::string text = randomUtf8(random);
            const std::string expected = referenceFromUtf8(text);
            decoded += expected.empty() ? 0 : 1;
            QVERIFY2(cp1251::fromUtf8(text) == expected, QByteArray::fromStdString(text).toHex().constData());
            std::string inPlace = text;
            cp1251::fromUtf8InPlace(inPlace);
            QVERIFY2(inPlace == expected, QByteArray::fromStdString(text).toHex().constData());
        }
        QVERIFY(decoded > 5000); // the well-formed cases are not starved by the broken ones
    }

    // A broken sequence empties the text wherever it falls among long, well-formed text.
    void brokenSequenceAnywhereEmptiesText()
    {
        const QByteArray tail
            = QString(40, QChar(0x0434)).toUtf8() + "abc" + QString(30, QChar(0x0440)).toUtf8();
        for (const QByteArray& broken : { QByteArray("\x80"),
                 QByteArray("\xD0"
                            "A"),
                 QByteArray("\xD1"
                            "Z"),
                 QByteArray("\xD1\xD1\x80"),
                 QByteArray("\xE2\x82"
                            "A"),
                 QByteArray("\xF0\x9F\x98\x80"), QByteArray("\xFF") }) {
            for (int at = 0; at < 72; ++at) {
                for (const QChar filler : { QChar('a'), QChar(0x044F) }) {
                    const QByteArray text = QString(at, filler).toUtf8() + broken + tail;
                    QVERIFY2(cp1251::fromUtf8(view(text)).empty(), text.toHex().constData());
                    std::string inPlace = text.toStdString();
                    cp1251::fromUtf8InPlace(inPlace);
                    QVERIFY(inPlace.empty());
                }
            }
        }
        for (int length = 1; length < 72; ++length) {
            const QByteArray cut = QString(length, QChar(0x0431)).toUtf8() + "\xD0";
            QVERIFY(cp1251::fromUtf8(view(cut)).empty());
        }
    }

    void everyByteRoundTrips()
    {
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            QCOMPARE(bytes(cp1251::fromUtf8(cp1251::toUtf8(one))), bytes(one));
            QCOMPARE(bytes(cp1251::fromQString(cp1251::toQString(one))), bytes(one));
            QCOMPARE(cp1251::fromUnicode(cp1251::toUnicode(static_cast<unsigned char>(b))), one[0]);
        }
        QCOMPARE(cp1251::toQString("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
        QCOMPARE(bytes(cp1251::toUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \x88")), QByteArray("Привет €"));
    }

    void fromQStringReplacesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("cyrillic") << QStringLiteral("Ёж №1")
                                  << QByteArray("\xA8\xE6 \xB9"
                                                "1");
        QTest::newRow("missing BMP") << QStringLiteral("café 中") << QByteArray("caf? ?");
        QTest::newRow("surrogate pair is one char") << QStringLiteral("a😀b") << QByteArray("a?b");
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

QUORVANT_TEST_APPLESS_MAIN(TestCp1251)
#include "test_cp1251.moc"

/*
 * Checks findLiteral in two ways: against std::string_view::find on generated texts, and against
 * fixed positions in a table. Both hold it to the same contract: the first match at or after the
 * given start, counted from the beginning of the text, or npos. Qt Test runs edgeCases once for
 * each row that edgeCases_data adds.
 */
#include "harvest/LiteralSearch.h"

#include <QTest>

#include <random>
#include <string>
#include <vector>

using namespace quorvant;

class TestLiteralSearch : public QObject {
    Q_OBJECT

private slots:
    // Against the plain search, on texts of few letters where literals, and literals that
    // share only their first and last letter, are everywhere: at block edges, in the tail,
    // overlapping, and from every start.
    void findsWhatPlainSearchFinds()
    {
        // The constant seed repeats the same sequence in each run, so a failing round can be
        // reproduced.
        std::mt19937 random(32);
        std::uniform_int_distribution<int> letter(0, 2);
        const auto text = [&](std::size_t length) {
            std::string made;
            for (std::size_t i = 0; i < length; ++i)
                made.push_back(static_cast<char>("<a\xE0"[letter(random)]));
            return made;
        };
        // Texts run from 0 to 149 bytes and literals from 2 to 8; as 150 and 7 share no factor,
        // the first 1050 rounds pair each text length with each literal length.
        for (int round = 0; round < 3000; ++round) {
            // Held in a block of exactly its size, so that a read past its end is seen (ASan).
            const std::string made = text(static_cast<std::size_t>(round % 150));
            const std::vector<char> exact(made.begin(), made.end());
            const std::string_view haystack(exact.data(), exact.size());
            const std::string literal = text(static_cast<std::size_t>(2 + round % 7));
            // The step grows with the start: 0 to 8 one by one, then 10, 12, 14, 16, 19. The bound
            // admits a start one past the end, where find gives npos.
            for (std::size_t from = 0; from <= haystack.size() + 1; from += 1 + from / 8)
                QCOMPARE(findLiteral(haystack, from, literal), haystack.find(literal, from));
        }
    }

    void edgeCases_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<int>("expected");
        const QByteArray page = QByteArray(70, 'x') + "<div class=\"a\">" + QByteArray(40, 'y');
        QTest::newRow("found past two blocks") << page << 0 << QByteArray("<div class=\"a\">") << 70;
        QTest::newRow("from the place itself") << page << 70 << QByteArray("<div class=\"a\">") << 70;
        QTest::newRow("from one past it") << page << 71 << QByteArray("<div class=\"a\">") << -1;
        // At 70 both the "<" and the ">" fit, so only comparing the bytes between them rejects the
        // place.
        QTest::newRow("only first and last agree") << page << 0 << QByteArray("<dXv class=\"a\">") << -1;
        QTest::newRow("at the very end") << QByteArray(100, 'x') + "<b>" << 0 << QByteArray("<b>") << 100;
        QTest::newRow("longer than the text") << QByteArray("<b") << 0 << QByteArray("<b>") << -1;
        QTest::newRow("from past the end") << QByteArray("<b>") << 4 << QByteArray("<b>") << -1;
        QTest::newRow("one letter") << QByteArray("ab<") << 0 << QByteArray("<") << 2;
        // The explicit sizes keep the bytes after the first NUL, where a QByteArray made from the
        // bare pointer would end.
        QTest::newRow("NUL inside") << QByteArray("a\0<b\0>", 6) << 0 << QByteArray("<b\0>", 4) << 2;
    }
    void edgeCases()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, from);
        QFETCH(QByteArray, literal);
        QFETCH(int, expected);
        const std::size_t found
            = findLiteral(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                static_cast<std::size_t>(from),
                std::string_view(literal.constData(), static_cast<std::size_t>(literal.size())));
        // The column is an int, so -1 stands for npos.
        QCOMPARE(found, expected < 0 ? std::string_view::npos : static_cast<std::size_t>(expected));
    }
};

QTEST_APPLESS_MAIN(TestLiteralSearch)
#include "test_literalsearch.moc"

#include "common/Error.h"
#include "harvest/Matcher.h"
#include "harvest/Patterns.h"

#include "SiteMarkup.h"

#include "TestClasses.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace quorvant;

namespace {

// Capture group 1 of every match, first then next until none is left.
QList<QByteArray> allGroups(Matcher& regex)
{
    QList<QByteArray> groups;
    for (bool found = regex.exec(); found; found = regex.execNext())
        groups << bytes(regex.group1());
    return groups;
}
} // namespace

class TestMatcher : public QObject {
    Q_OBJECT

private slots:
    void findsEveryMatchInOrder_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("groups");
        QTest::newRow("lazy stops at the first end")
            << QByteArray("a(.*?)b") << QByteArray("a12b34b") << QList<QByteArray> { "12" };
        QTest::newRow("dot takes line breaks")
            << QByteArray("<(.*?)>") << QByteArray("<1\r\n2>") << QList<QByteArray> { "1\r\n2" };
        QTest::newRow("case-sensitive")
            << QByteArray("A(.*?)B") << QByteArray("a1b A2B") << QList<QByteArray> { "2" };
        QTest::newRow("leftmost wins over shorter")
            << QByteArray("a(.*?)c") << QByteArray("a12c ac") << QList<QByteArray> { "12", "" };
        QTest::newRow("next goes on from the end")
            << QByteArray("<(.*?)>") << QByteArray("<1><2>x<3>") << QList<QByteArray> { "1", "2", "3" };
        QTest::newRow("matches do not overlap")
            << QByteArray("x(.*?)x") << QByteArray("x1x2x3x") << QList<QByteArray> { "1", "3" };
        QTest::newRow("empty matches step one byte")
            << QByteArray("(a*)") << QByteArray("baa") << QList<QByteArray> { "", "aa", "" };
        QTest::newRow("group that took no part")
            << QByteArray("(x)?y") << QByteArray("y") << QList<QByteArray> { "" };
        QTest::newRow("no match") << QByteArray("<(.*?)>") << QByteArray("<1") << QList<QByteArray> {};
        QTest::newRow("8-bit bytes, dot is one byte")
            << QByteArray("\xCF(.)\xF0") << QByteArray("\xCF\xFF\xF0") << QList<QByteArray> { "\xFF" };
        // Patterns that open with literal text, as the site's markers do.
        QTest::newRow("first opening without an end is still the leftmost") << QByteArray(
            "<b>(.*?)</b>") << QByteArray("<b>x <b>y</b> <b>z</b>") << QList<QByteArray> { "x <b>y", "z" };
        QTest::newRow("a quantified last letter is not required")
            << QByteArray("abc*(.)") << QByteArray("ab1 abcc2") << QList<QByteArray> { "1", "2" };
        QTest::newRow("an optional last letter is not required")
            << QByteArray("xy?(.)z") << QByteArray("x1z xy2z") << QList<QByteArray> { "1", "2" };
        QTest::newRow("a counted last letter is not required")
            << QByteArray("pq{0,2}(.)") << QByteArray("p1 pqq2") << QList<QByteArray> { "1", "2" };
        QTest::newRow("an alternative may start otherwise")
            << QByteArray("abc(.)|d(.)") << QByteArray("d1 abc2") << QList<QByteArray> { "", "2" };
        QTest::newRow("an escape ends the literal text")
            << QByteArray("ab\\d(.)") << QByteArray("ab1x ab\\dy") << QList<QByteArray> { "x" };
        QTest::newRow("the literal text at the very end")
            << QByteArray("end(.*)") << QByteArray("the end") << QList<QByteArray> { "" };
        QTest::newRow("NUL inside the input")
            << QByteArray("a(.*?)c") << QByteArray("a\0bc", 4) << QList<QByteArray> { QByteArray("\0b", 2) };
    }
    void findsEveryMatchInOrder()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, groups);
        const Pattern compiled(pattern.toStdString());
        Matcher regex;
        regex.setInput(input.toStdString());
        regex.setPattern(compiled);
        QCOMPARE(allGroups(regex), groups);
        QCOMPARE(regex.group1(), std::string()); // the failed search left no match behind
        QVERIFY(!regex.execNext());
    }

    void inputAndPatternAreSetApart()
    {
        const Pattern digits("<(.*?)>");
        const Pattern words("\\[(.*?)\\]");
        Matcher regex;
        QVERIFY(!regex.exec()); // neither set yet
        regex.setPattern(digits);
        regex.setInput("<1>[a]");
        QVERIFY(!regex.execNext()); // nothing found yet
        QVERIFY(regex.exec());
        QCOMPARE(regex.group1(), std::string("1"));
        regex.setPattern(words); // keeps the input
        QVERIFY(regex.exec());
        QCOMPARE(regex.group1(), std::string("a"));
        regex.setInput("[b]"); // keeps the pattern
        QCOMPARE(regex.group1(), std::string()); // the input changed: no match any more
        QVERIFY(regex.exec());
        QCOMPARE(regex.group1(), std::string("b"));
    }

    void inputIsACopy()
    {
        const Pattern pattern("<(.*?)>");
        std::string text = "<1>";
        Matcher regex;
        regex.setInput(text);
        text = "<2>";
        regex.setPattern(pattern);
        QVERIFY(regex.exec());
        QCOMPARE(regex.group1(), std::string("1"));
    }

    // A page nobody waits for any more: every search after that finds nothing.
    void abandonedSearchesFindNothing()
    {
        const Pattern pattern("<(.*?)>");
        bool abandoned = false;
        Matcher regex;
        regex.setPattern(pattern);
        regex.setInput("<1><2>");
        regex.setAbandoned([&abandoned] { return abandoned; });
        QVERIFY(regex.exec());
        abandoned = true;
        QVERIFY(!regex.execNext());
        QVERIFY(!regex.exec());
        QCOMPARE(regex.group1(), std::string());
    }

    void badPatternThrows() { QVERIFY_THROWS_EXCEPTION(Error, Pattern("a(.*?")); }

    // Thousands of openings without a closing marker in 2 MB: the search must end (as no
    // match) instead of scanning to the end from every opening. The deadline only tells an
    // endless search from a finished one.
    void pageOfNearMatchesEnds()
    {
        const QDeadlineTimer deadline(10'000);
        // Each piece opens the block and ends one byte short of its closing marker.
        const std::string opening = markup::pagination("");
        const std::string piece = opening.substr(0, opening.find("wrStr") + 4);
        std::string page;
        while (page.size() < 2'000'000)
            page += piece;
        Matcher regex;
        regex.setPattern(patterns().pagination);
        regex.setInput(page);
        QVERIFY(!regex.exec());
        page += "r\">";
        regex.setInput(page);
        QVERIFY(regex.exec());
        // The capture runs from the first opening to the close at the very end.
        const std::string close = "<li class=\"wrStr\">";
        QCOMPARE(regex.group1().size(), page.size() - opening.find(close) - close.size());
        QVERIFY(!deadline.hasExpired());
    }
};

QUORVANT_TEST_APPLESS_MAIN(TestMatcher)
#include "test_matcher.moc"

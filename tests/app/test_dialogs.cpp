#include "app/Dialogs.h"
#include "common/Error.h"

#include "TestClasses.h"

#include <QTest>

using namespace quorvant;

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void errorTextGetsFullStopByRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "HTTP/1.1 404 Not Found"
                                << "HTTP/1.1 404 Not Found.";
        QTest::newRow("quote") << "'abc' is not a valid integer value"
                               << "'abc' is not a valid integer value.";
        QTest::newRow("already a stop") << "Done."
                                        << "Done.";
        QTest::newRow("ellipsis") << "Wait..."
                                  << "Wait...";
        QTest::newRow("comma is below the stop") << "a,"
                                                 << "a,";
        QTest::newRow("closing parenthesis is below the stop") << "(x)"
                                                               << "(x)";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("cyrillic") << "Ошибка"
                                  << "Ошибка.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorTextGetsFullStopByRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        std::vector<dialogs::Shown> boxes;
        dialogs::setSink([&boxes](const dialogs::Shown& s) { boxes.push_back(s); });
        const auto thrown = std::make_exception_ptr(Error(text.toStdString()));
        dialogs::reportError(nullptr, QString::fromUtf8(failureText(thrown)));
        dialogs::setSink({});
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(boxes[0].text, shown);
    }
};

QUORVANT_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"

/*
 * Checks the text and the width of the program's message boxes. The first test swaps the box for a
 * sink that records what would be shown, and sends each row's text through an Error, failureText()
 * and reportError(). The second sets no sink, so a real modal box opens and is measured from
 * inside its own event loop.
 */
#include "app/Dialogs.h"
#include "common/Error.h"

#include "TestClasses.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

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
        // The rows fit a comparison of the last character with the stop, whose code is 0x2E: a
        // comma (0x2C) and a closing parenthesis (0x29) come before it and add nothing, while the
        // digit 5 (0x35) and letters come after it and get one.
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
        // Taken off before the comparisons: a failed QCOMPARE returns at once, and the sink would
        // keep a reference to a vector that is gone.
        dialogs::setSink({});
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(boxes[0].text, shown);
    }

    // A box is wide enough that an address and a server's answer read on a line or two, not broken
    // word by word.
    void boxesAreWideEnoughForAnAddress()
    {
        const QString detail
            = QStringLiteral("«http://127.0.0.1:45678/board.ru/catalog/»: HTTP-сервер 127.0.0.1 "
                             "на порту 45678 ответил «HTTP/1.1 404 Not Found».");
        int width = 0;
        int needed = 0; // the address and the word after it, on one line
        // Queued before show(), which blocks until the box is closed; accept() at the end lets it
        // return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == detail) {
                    width = label->width();
                    needed = label->fontMetrics().horizontalAdvance(detail.section(u' ', 0, 1));
                }
            box->accept();
        });
        dialogs::show(
            nullptr, dialogs::Shown::Kind::Message, QStringLiteral("Введите правильный адрес"), detail);
        // Both numbers stay 0 if no label holds the text, and 0 >= 0 would pass, hence the check
        // that needed is above 0.
        QVERIFY2(needed > 0 && width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }
};

QUORVANT_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"

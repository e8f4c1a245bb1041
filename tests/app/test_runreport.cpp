// The report after a run: its words for a few count sets, and the longest report there can
// be laid out in the real window's label, where it must fit above the table without a line
// that is cut or holds no words.

#include "FormFixture.h"

#include "app/Layout.h"
#include "app/MainWindow.h"
#include "app/RunReport.h"
#include "run/RunCounts.h"

#include "TestClasses.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace quorvant;

Q_DECLARE_METATYPE(RunCounts)
using Outcome = HarvestRun::Outcome;

namespace {

// Every reason and counts of seven digits; the run ended by memory running out.
RunCounts longest()
{
    RunCounts c;
    c.listed = 9999999;
    c.collected = 1234567;
    c.noConnection = 1234567;
    c.refused = 1234567;
    c.offSite = 1234567;
    c.nothingFound = 1234567;
    return c;
}

// The lines as the label breaks them: its text laid out in its font at its width.
QStringList shownLines(const QLabel& label)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label.font());
    doc.setHtml(label.text());
    doc.setTextWidth(label.width());
    doc.size(); // lays it out
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QString text = block.text().mid(line.textStart(), line.textLength());
            text.replace(QChar(0x00A0), u' ').remove(QChar::LineSeparator);
            if (line.naturalTextWidth() > label.width())
                text.prepend(QStringLiteral("[too wide] "));
            lines << text.trimmed();
        }
    }
    return lines;
}

// The dark pixels of a label as drawn.
int inkOf(QLabel& label)
{
    const QImage image = label.grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

} // namespace

class TestRunReport : public QObject {
    Q_OBJECT
private slots:
    void wordsAddUp_data()
    {
        QTest::addColumn<RunCounts>("counts");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("text");
        RunCounts clean;
        clean.listed = 237;
        clean.collected = 237;
        QTest::newRow("every ad gave a row") << clean << Outcome::Finished << "Объявлений 237: собрано 237.";
        RunCounts mixed;
        mixed.listed = 237;
        mixed.collected = 228;
        mixed.noConnection = 4;
        mixed.nothingFound = 5;
        QTest::newRow("two reasons") << mixed << Outcome::Finished
                                     << "Объявлений 237: собрано 228, пропущено 9:\n"
                                        "нет связи 4, без контактов 5.";
        RunCounts stopped;
        stopped.listed = 2000;
        stopped.collected = 150;
        stopped.refused = 1;
        stopped.offSite = 2;
        QTest::newRow("stopped") << stopped << Outcome::Stopped
                                 << "Объявлений 2000: собрано 150, не прочитано 1847, пропущено 3:\n"
                                    "отказ сервера 1, вне сайта 2.\n"
                                    "Сбор остановлен.";
        RunCounts listing; // stopped before listing page 4 of 20
        listing.listed = 300;
        listing.listingUnread = 17;
        QTest::newRow("stopped in the listing") << listing << Outcome::Stopped
                                                << "Объявлений 300: собрано 0, не прочитано 300.\n"
                                                   "Сбор остановлен: страниц списка не прочитано 17.";
        RunCounts memory;
        memory.listed = 40;
        memory.collected = 12;
        QTest::newRow("out of memory") << memory << Outcome::OutOfMemory
                                       << "Объявлений 40: собрано 12, не прочитано 28.\n"
                                          "Сбор прерван: не хватает памяти.";
    }
    void wordsAddUp()
    {
        QFETCH(RunCounts, counts);
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        QString shown = runReportText(counts, outcome);
        shown.replace(QChar(0x00A0), u' ');
        QCOMPARE(shown, text);
    }

    // Run at 96 dpi and again at 200 % (test_runreport_scaled).
    void longestReportFitsAboveTheTable()
    {
        MainWindow form;
        const WindowControls ui(form);
        QLabel& report = *ui.reportLabel;
        QVERIFY(ui.saveButton->geometry().right() < layout::kReport.left());
        QVERIFY(layout::kReport.right() < layout::kClientWidth);
        QVERIFY(layout::kReport.bottom() < ui.resultsTable->geometry().top());

        showReport(report, runReportText(longest(), Outcome::OutOfMemory));
        QCOMPARE(report.geometry(), layout::kReport);
        QCOMPARE(report.font().family(), QStringLiteral("FreeSans"));
        const QStringList lines = shownLines(report);
        QCOMPARE(lines,
            QStringList({ "Объявлений 9999999: собрано 1234567,",
                "не прочитано 3827164, пропущено 4938268:", "нет связи 1234567, отказ сервера 1234567,",
                "вне сайта 1234567, без контактов 1234567.", "Сбор прерван: не хватает памяти." }));
        QVERIFY2(report.heightForWidth(layout::kReport.width()) <= layout::kReport.height(),
            qPrintable(QString::number(report.heightForWidth(layout::kReport.width()))));

        // Drawn in its place, it loses no pixel against the same text in lines set apart as
        // the font sets them, with room to spare: no glyph is cut at the top or the bottom.
        QLabel roomy;
        roomy.setPalette(form.palette()); // the window's white
        roomy.setAutoFillBackground(true);
        roomy.setFont(report.font());
        roomy.setWordWrap(true);
        roomy.setAlignment(report.alignment());
        roomy.setTextFormat(Qt::RichText);
        roomy.setText(report.text().remove(QRegularExpression(QStringLiteral(" style=\"[^\"]*\""))));
        roomy.resize(layout::kReport.width(), 2 * layout::kReport.height());
        const int ink = inkOf(report);
        QVERIFY(ink > 0);
        QCOMPARE(ink, inkOf(roomy));
    }
};

QUORVANT_TEST_MAIN(TestRunReport)
#include "test_runreport.moc"

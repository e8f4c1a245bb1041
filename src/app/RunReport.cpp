#include "app/RunReport.h"

#include "app/Layout.h"

#include <QLabel>
#include <QStringList>

namespace quorvant {
namespace {

// Blanks inside a phrase do not break: a line never holds a count without its words.
QString phrase(const QString& words, int count, QChar end)
{
    QString text = words + u' ' + QString::number(count) + end;
    text.replace(u' ', QChar(0x00A0));
    return text;
}

} // namespace

QString runReportText(const RunCounts& counts, HarvestRun::Outcome outcome)
{
    // In the list = collected + not read + skipped, read left to right.
    QStringList totals { phrase(QStringLiteral("Объявлений"), counts.listed, u':'),
        phrase(QStringLiteral("собрано"), counts.collected, u',') };
    if (counts.unvisited() > 0)
        totals << phrase(QStringLiteral("не прочитано"), counts.unvisited(), u',');
    if (counts.skipped() > 0)
        totals << phrase(QStringLiteral("пропущено"), counts.skipped(), u':');
    totals.last().back() = counts.skipped() > 0 ? u':' : u'.';

    QStringList lines { totals.join(u' ') };
    QStringList reasons;
    const auto reason = [&reasons](const QString& words, int count) {
        if (count > 0)
            reasons << phrase(words, count, u',');
    };
    reason(QStringLiteral("нет связи"), counts.noConnection);
    reason(QStringLiteral("отказ сервера"), counts.refused);
    reason(QStringLiteral("вне сайта"), counts.offSite);
    reason(QStringLiteral("без контактов"), counts.nothingFound);
    if (!reasons.isEmpty()) {
        reasons.last().back() = u'.';
        lines << reasons.join(u' ');
    }
    // A Stop while the list is read leaves the ads of the pages not read out of the totals.
    const QString unread = phrase(QStringLiteral("страниц списка не прочитано"), counts.listingUnread, u'.');
    if (outcome == HarvestRun::Outcome::OutOfMemory)
        lines << QStringLiteral("Сбор прерван: не хватает памяти.");
    else if (outcome == HarvestRun::Outcome::Stopped)
        lines << QStringLiteral("Сбор остановлен") + (counts.listingUnread > 0 ? ": " + unread : ".");
    return lines.join(u'\n');
}

void showReport(QLabel& label, const QString& text)
{
    // Rich text sets the window's font 13 pixels apart, so that four lines fill the room above
    // the table; 2 pixels less, the glyphs' own height, and a fifth fits without a cut glyph.
    label.setGeometry(layout::kReport);
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.setWordWrap(true);
    label.setTextFormat(Qt::RichText);
    if (text.isEmpty()) {
        label.clear(); // an empty paragraph would still be text to a screen reader
        return;
    }
    label.setText(QStringLiteral("<p style=\"-qt-line-height-type:line-distance; line-height:-2px\">")
        + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</p>"));
}

} // namespace quorvant

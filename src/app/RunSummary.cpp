#include "app/RunSummary.h"

#include <QStringList>

namespace quorvant {

QString skippedSoFarText(int skipped)
{
    return QStringLiteral("Пропущено: %1").arg(skipped);
}

QString runSummaryText(const RunCounts& counts)
{
    QString text = QStringLiteral("Прочитано объявлений: %1, собрано строк: %2. Пропущено: %3")
                       .arg(counts.read)
                       .arg(counts.collected)
                       .arg(counts.skipped());
    QStringList reasons;
    const auto reason = [&reasons](int count, const QString& what) {
        if (count > 0)
            reasons << what + QStringLiteral(" - ") + QString::number(count);
    };
    reason(counts.noConnection, QStringLiteral("нет связи или истекло время"));
    reason(counts.refused, QStringLiteral("отказ сервера"));
    reason(counts.offSite, QStringLiteral("адрес вне сайта"));
    reason(counts.nothingFound, QStringLiteral("ничего не найдено"));
    if (!reasons.isEmpty())
        text += QStringLiteral(" (") + reasons.join(QStringLiteral(", ")) + QLatin1Char(')');
    text += QLatin1Char('.');
    if (counts.outOfMemory)
        text += QStringLiteral(" Сбор прерван: не хватает памяти.");
    else if (counts.stopped)
        text += QStringLiteral(" Сбор остановлен.");
    return text;
}

QString outOfMemoryText()
{
    return QStringLiteral("Не хватает памяти: сбор прерван.");
}

} // namespace quorvant

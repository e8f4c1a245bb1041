/*
 * Sorts the exceptions of failed ads into the counters of RunCounts and words those counters as
 * Russian text for the user. countFailure changes the counts; runSummaryText only reads them, so
 * it reports whatever has been counted by then.
 */
#include "app/RunSummary.h"

#include "harvest/HttpClient.h"

#include <QStringList>

namespace quorvant {

QString skippedSoFarText(int skipped)
{
    return QStringLiteral("Пропущено: %1").arg(skipped);
}

QString runSummaryText(const RunCounts& counts)
{
    // An ad on which nothing was found counts as both read and skipped: 7 collected, 2 with
    // nothing found and 1 refused give 9 read, 7 collected, 3 skipped.
    QString text = QStringLiteral("Прочитано объявлений: %1, собрано строк: %2. Пропущено: %3")
                       .arg(counts.collected + counts.nothingFound)
                       .arg(counts.collected)
                       .arg(counts.skipped());
    QStringList reasons;
    // Zero counts are left out; those listed add up to skipped().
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
    // Memory running out takes precedence when both flags are set.
    if (counts.outOfMemory)
        text += QStringLiteral(" Сбор прерван: не хватает памяти.");
    else if (counts.stopped)
        text += QStringLiteral(" Сбор остановлен.");
    return text;
}

// The pointer must hold an exception: rethrowing a null one is undefined.
void RunCounts::countFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // No skip is counted, so the ad stays in unvisited().
        outOfMemory = true;
    } catch (const FetchError& error) {
        switch (error.kind()) {
        case FetchError::Kind::Address:
            ++offSite;
            break;
        case FetchError::Kind::Connection:
            ++noConnection;
            break;
        case FetchError::Kind::Status:
        case FetchError::Kind::TooLarge:
            ++refused;
            break;
        }
    } catch (...) {
        ++refused;
    }
}

QString outOfMemoryText()
{
    return QStringLiteral("Не хватает памяти: сбор прерван.");
}

} // namespace quorvant

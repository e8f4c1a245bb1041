#include "app/WorkbookViewer.h"

#include <QProcess>
#include <QStandardPaths>

namespace quorvant {
namespace {

std::function<bool(const QString&)> viewer;

// xdg-mime's one line of answer to "query `what` `subject`"; empty when it gives none.
QString askXdgMime(const QString& xdgMime, const QString& what, const QString& subject)
{
    QProcess query;
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, { QStringLiteral("query"), what, subject });
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

void setWorkbookViewer(std::function<bool(const QString& fileName)> next)
{
    viewer = std::move(next);
}

bool showWorkbook(const QString& fileName)
{
    return !viewer || viewer(fileName);
}

bool openInSpreadsheetProgram(const QString& fileName)
{
    // The desktop is asked first which program takes the file, as xdg-open would ask it: an
    // xdg-open (or Qt) that finds none says so on the terminal.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgMime.isEmpty() || xdgOpen.isEmpty())
        return false;
    const QString type = askXdgMime(xdgMime, QStringLiteral("filetype"), fileName);
    if (type.isEmpty() || askXdgMime(xdgMime, QStringLiteral("default"), type).isEmpty())
        return false;
    QProcess open;
    open.setProgram(xdgOpen);
    open.setArguments({ fileName });
    open.setStandardOutputFile(QProcess::nullDevice());
    open.setStandardErrorFile(QProcess::nullDevice());
    return open.startDetached();
}

} // namespace quorvant

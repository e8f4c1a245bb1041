#include "app/WorkbookViewer.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace quorvant {
namespace {

std::function<bool(const QString&)>& viewer()
{
    static std::function<bool(const QString&)> current;
    return current;
}

QtMessageHandler otherMessages = nullptr;

// Qt's words when it finds no program to start, which are for no user's terminal.
void withoutLauncherWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Unable to detect a launcher for"))
        || message.startsWith(
            QLatin1String("This plugin does not support QPlatformServices::openDocument()")))
        return;
    if (otherMessages)
        otherMessages(type, context, message);
}

// xdg-mime's answer, a line of its output; empty when it gives none.
QString askXdgMime(const QString& program, const QStringList& arguments)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(program, arguments);
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

void setWorkbookViewer(std::function<bool(const QString& fileName)> next)
{
    viewer() = std::move(next);
}

bool showWorkbook(const QString& fileName)
{
    return !viewer() || viewer()(fileName);
}

bool openInSpreadsheetProgram(const QString& fileName)
{
    // With the desktop's tools at hand, the desktop is asked first which program takes the
    // file, as xdg-open would ask it, and xdg-open is started only when there is one: Qt would
    // start it whatever the answer, and xdg-open that finds none says so on the terminal.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgMime.isEmpty() && !xdgOpen.isEmpty()) {
        const QString type
            = askXdgMime(xdgMime, { QStringLiteral("query"), QStringLiteral("filetype"), fileName });
        if (type.isEmpty()
            || askXdgMime(xdgMime, { QStringLiteral("query"), QStringLiteral("default"), type }).isEmpty())
            return false;
        QProcess open;
        open.setProgram(xdgOpen);
        open.setArguments({ fileName });
        open.setStandardOutputFile(QProcess::nullDevice());
        open.setStandardErrorFile(QProcess::nullDevice());
        return open.startDetached();
    }
    // Elsewhere Qt finds the desktop's launcher, or says it found none.
    otherMessages = qInstallMessageHandler(withoutLauncherWarning);
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    qInstallMessageHandler(otherMessages);
    return opened;
}

} // namespace quorvant

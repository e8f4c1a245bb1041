#include "app/WorkbookViewer.h"

#include "common/CHandle.h"

#include <QFile>

#undef signals // Qt's keyword is a name in GIO's headers
#include <gio/gio.h>
#define signals Q_SIGNALS

namespace quorvant {
namespace {

std::function<bool(const QString&)> viewer;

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
    // The desktop's program for workbooks (the file is one whatever its name), read from the
    // desktop's settings in this process and started directly: the window waits for no other
    // program, and learns whether the one named could be started.
    const CHandle<GAppInfo, g_object_unref> program(g_app_info_get_default_for_type(
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", FALSE));
    const CHandle<GFile, g_object_unref> file(g_file_new_for_path(QFile::encodeName(fileName).constData()));
    GList files { file.get(), nullptr, nullptr };
    return program && g_app_info_launch(program.get(), &files, nullptr, nullptr);
}

} // namespace quorvant

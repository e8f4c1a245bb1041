// A workbook save in a program whose dynamic symbols leave out lxw_tmpfile (it is linked with
// --exclude-libs, see CMakeLists.txt), so that libxlsxwriter calls its own, as a library that goes
// round the program's would. Saves ROWS rows as FILE, with LIMIT under a file-size limit of that many
// bytes, and prints the error of the save: nothing when it was saved.
//
//   workbook_bypassed FILE ROWS [LIMIT]
#include "common/Error.h"
#include "export/WorkbookExport.h"
#include "table/Row.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::vector<quorvant::Row> table { quorvant::headerRow() };
    table.resize(
        std::size_t(1 + std::atoi(argv[2])), { "Company", "mail@example.ru", "", "79161234567", "" });
    if (argc > 3) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = std::strtoull(argv[3], nullptr, 10);
        const rlimit limit { bytes, bytes };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }
    try {
        quorvant::exportWorkbook(table, QString::fromLocal8Bit(argv[1]));
    } catch (const quorvant::Error& error) {
        std::fputs(error.what(), stdout);
    }
    return 0;
}

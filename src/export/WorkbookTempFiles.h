#pragma once

#include <cstdio>
#include <vector>

namespace quorvant {

// The temporary files of libxlsxwriter while one workbook is saved. The library makes each one
// through lxw_tmpfile(), which this program defines in its place (see the .cpp), and while an
// object of this class lives that function makes them here: a stream over a file without a
// name in the workbook's folder, or in memory where the folder takes no new file. The library
// ignores failed writes to these files (a full disk would give a workbook with its sheet cut
// short, reported as saved) and leaves them open when a save fails; here every failure is
// kept, and whatever the library left open is closed with the object. One object at a time.
class WorkbookTempFiles {
public:
    WorkbookTempFiles();
    ~WorkbookTempFiles();
    WorkbookTempFiles(const WorkbookTempFiles&) = delete;
    WorkbookTempFiles& operator=(const WorkbookTempFiles&) = delete;

    // The system error code of the first file that could not be made, read or written; 0 while
    // none has failed.
    int error() const { return error_; }

    // For lxw_tmpfile(): a new file, or nullptr with error() set.
    FILE* create(const char* folder);

    struct File;
    void fail(int code);
    void forget(File* file);

private:
    std::vector<File*> open_;
    int error_ = 0;
};

} // namespace quorvant

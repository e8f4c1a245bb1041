#include "export/WorkbookTempFiles.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvant {

struct WorkbookTempFiles::File {
    WorkbookTempFiles* owner;
    int fd;
    FILE* stream = nullptr;
};

namespace {

using TempFile = WorkbookTempFiles::File;

WorkbookTempFiles* currentTempFiles = nullptr;

ssize_t readTemp(void* cookie, char* bytes, std::size_t size)
{
    auto* file = static_cast<TempFile*>(cookie);
    for (;;) {
        const ssize_t read = ::read(file->fd, bytes, size);
        if (read >= 0)
            return read;
        if (errno != EINTR) {
            file->owner->fail(errno);
            return -1;
        }
    }
}

// The bytes written; fewer than asked (0 at worst) tell the stream of the failure.
ssize_t writeTemp(void* cookie, const char* bytes, std::size_t size)
{
    auto* file = static_cast<TempFile*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(file->fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            file->owner->fail(written < 0 ? errno : EIO);
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int seekTemp(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<TempFile*>(cookie);
    const off64_t at = ::lseek64(file->fd, *offset, whence);
    if (at < 0) {
        file->owner->fail(errno);
        return -1;
    }
    *offset = at;
    return 0;
}

int closeTemp(void* cookie)
{
    auto* file = static_cast<TempFile*>(cookie);
    const int closed = ::close(file->fd);
    file->owner->forget(file);
    delete file;
    return closed;
}

// A file without a name in `folder`, so that nothing is left of it whatever ends the program;
// where the file system has no such files, one named and unlinked at once; where the folder
// takes no new file (the target is written in place), one in memory.
int makeTempFile(const char* folder)
{
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = std::string(folder) + "/.quorvant-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::memfd_create("quorvant-workbook", MFD_CLOEXEC);
    return fd;
}

} // namespace

WorkbookTempFiles::WorkbookTempFiles()
{
    currentTempFiles = this;
}

WorkbookTempFiles::~WorkbookTempFiles()
{
    while (!open_.empty())
        std::fclose(open_.back()->stream); // closeTemp forgets it
    currentTempFiles = nullptr;
}

void WorkbookTempFiles::fail(int code)
{
    if (error_ == 0)
        error_ = code;
}

void WorkbookTempFiles::forget(File* file)
{
    std::erase(open_, file);
}

FILE* WorkbookTempFiles::create(const char* folder)
{
    open_.reserve(open_.size() + 1); // throws, if at all, before anything is made
    const int fd = makeTempFile(folder);
    if (fd < 0) {
        fail(errno);
        return nullptr;
    }
    static constexpr cookie_io_functions_t io { readTemp, writeTemp, seekTemp, closeTemp };
    auto* file = new (std::nothrow) File { this, fd };
    if (file)
        file->stream = ::fopencookie(file, "w+", io);
    if (!file || !file->stream) {
        ::close(fd);
        delete file;
        fail(ENOMEM);
        return nullptr;
    }
    open_.push_back(file);
    return file->stream;
}

} // namespace quorvant

// libxlsxwriter's function of this name, replaced: defined in the program (and exported by the
// link, see CMakeLists.txt), this one is what the library's calls reach, since it calls its
// exported functions through its procedure linkage table.
extern "C" FILE* lxw_tmpfile(char* tmpdir)
{
    if (!quorvant::currentTempFiles || !tmpdir)
        return nullptr; // no save in progress: nothing of the library runs then
    try {
        return quorvant::currentTempFiles->create(tmpdir);
    } catch (...) {
        quorvant::currentTempFiles->fail(ENOMEM);
        return nullptr;
    }
}

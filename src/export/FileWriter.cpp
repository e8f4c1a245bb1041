#include "export/FileWriter.h"

#include "common/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace quorvant {
namespace {

std::string failure(const char* what, const QString& fileName, const std::string& reason)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    return std::string(what) + ' ' + path.toStdString() + ": " + reason;
}

std::string openFailureReason(const QString& fileName, const QSaveFile& file)
{
    // QSaveFile words a read-only target in its own way; say what the system says.
    const QFileInfo target(fileName);
    if (target.isFile() && !target.isWritable())
        return std::strerror(EACCES);
    return file.errorString().toStdString();
}

} // namespace

void writeFileAtomically(const QString& fileName, const std::string& bytes)
{
    QSaveFile file(fileName);
    // Unbuffered, so that a failed write is seen here and not lost in a later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(failure("Cannot create file", fileName, openFailureReason(fileName, file)));
    // A short write reports no error (and a commit would then put a cut file in place):
    // write the rest again until it is all out or a write fails with the system's reason.
    const char* next = bytes.data();
    auto left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 written = file.write(next, left);
        if (written <= 0)
            throw Error(failure("Cannot write file", fileName, file.errorString().toStdString()));
        next += written;
        left -= written;
    }
    // Flushes, closes and renames into place; until then the existing file is untouched,
    // and a QSaveFile destroyed uncommitted removes its temporary file.
    if (!file.commit())
        throw Error(failure("Cannot write file", fileName, file.errorString().toStdString()));
}

} // namespace quorvant

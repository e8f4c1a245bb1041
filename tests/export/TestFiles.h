#pragma once

// Small helpers of the saving tests: whole files in and out, and the text of an error.

#include "common/Error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

inline QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The descriptors open in this process, "N -> what it names" each, sorted.
inline QStringList openFiles()
{
    QStringList files;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return { QStringLiteral("/proc/self/fd unreadable") };
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[4096];
        const ssize_t length = readlinkat(own, entry->d_name, target, sizeof target);
        if (length >= 0)
            files << QString::fromLatin1(entry->d_name) + " -> " + QString::fromLocal8Bit(target, length);
    }
    closedir(folder);
    files.sort();
    return files;
}

// The text of the Error that `action` throws, empty when it throws none; followed by what it
// left open, where a failed save left anything (it must leave nothing).
inline QString errorOf(const std::function<void()>& action)
{
    const QStringList before = openFiles();
    QString text;
    try {
        action();
    } catch (const quorvant::Error& error) {
        text = QString::fromUtf8(error.what());
    }
    QStringList left = openFiles();
    left.removeIf([&before](const QString& file) { return before.contains(file); });
    if (!left.isEmpty())
        text += "\nleft open: " + left.join("; ");
    return text;
}

// The text of a failed save's Error: "Не удалось сохранить файл PATH: REASON", PATH in full.
inline QString saveError(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QDir::toNativeSeparators(fileName), reason);
}

// The header line of a delimited file in Windows-1251: "Имя", "E-mail1", "E-mail2",
// "Телефон1", "Телефон2", each after the separator, then CR LF.
inline QByteArray headerLine(char s)
{
    const QByteArray sep(1, s);
    return sep + "\xC8\xEC\xFF" + sep + "E-mail1" + sep + "E-mail2" + sep + "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x31"
        + sep + "\xD2\xE5\xEB\xE5\xF4\xEE\xED\x32" + "\r\n";
}

// What a delimited file of the header and `rows` (Windows-1251 cells) holds, written out
// from the file's rules rather than by the code under test.
inline QByteArray delimitedFile(const std::vector<std::array<std::string, 5>>& rows, char s)
{
    QByteArray bytes = headerLine(s);
    for (const auto& row : rows) {
        for (const std::string& cell : row)
            bytes += s + QByteArray::fromStdString(cell);
        bytes += "\r\n";
    }
    return bytes;
}

// The names in `folder`, hidden ones too: what a save leaves behind.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

#pragma once

// Small helpers of the saving tests: whole files in and out, and the text of an error.

#include "common/Error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <functional>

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

// The text of the Error that `action` throws; empty when it throws none.
inline QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const quorvant::Error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

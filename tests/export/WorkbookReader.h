#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// Reads a saved workbook back with a real reader (openpyxl, through read_workbook.py) and
// returns what it shows as JSON; an empty object, with `failure` told why, when it cannot.
inline QJsonObject readWorkbook(const QString& fileName, QString* failure)
{
    const QString python = qEnvironmentVariable("QUORVANT_PYTHON", QStringLiteral("/usr/bin/python3"));
    QProcess reader;
    reader.start(python, { QStringLiteral(QUORVANT_WORKBOOK_READER), fileName });
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        *failure = QString::fromUtf8(reader.readAllStandardError()) + reader.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    if (!document.isObject()) {
        *failure = error.errorString();
        return {};
    }
    return document.object();
}

#pragma once

// The rows checked in under tests/app/expected/ for the demo sites whose whole runs are pinned
// (DemoWindow.h), read as the table holds them and written the same way. A file is UTF-8, one
// row a line, its five cells parted by tabs; in a cell "\n", "\r", "\t" and "\\" stand for a
// line feed, a carriage return, a tab and a backslash. docs/development.md (Tests) says how the
// files were made and how to make them again.

#include "common/Cp1251.h"
#include "table/Row.h"

#include <QFile>
#include <QString>

#include <string>
#include <vector>

inline QString checkedInRowsPath(const char* file)
{
    return QStringLiteral(QUORVANT_EXPECTED_ROWS "/") + QLatin1String(file);
}

// The rows of the file, in Windows-1251.
inline std::vector<quorvant::Row> checkedInRows(const char* file)
{
    QFile in(checkedInRowsPath(file));
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(in.fileName()));
    QByteArray text = in.readAll();
    if (text.endsWith('\n'))
        text.chop(1);
    std::vector<quorvant::Row> rows;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() != quorvant::kTableColumns)
            qFatal("%s, line %zu: %lld cells", file, rows.size() + 1, static_cast<long long>(cells.size()));
        quorvant::Row row;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const QByteArray& cell = cells[static_cast<qsizetype>(c)];
            std::string utf8;
            for (qsizetype i = 0; i < cell.size(); ++i) {
                if (cell[i] != '\\') {
                    utf8 += cell[i];
                    continue;
                }
                switch (i + 1 < cell.size() ? cell[++i] : '\0') {
                case 'n':
                    utf8 += '\n';
                    break;
                case 'r':
                    utf8 += '\r';
                    break;
                case 't':
                    utf8 += '\t';
                    break;
                case '\\':
                    utf8 += '\\';
                    break;
                default:
                    qFatal("%s, line %zu: a backslash before neither n, r, t nor a backslash", file,
                        rows.size() + 1);
                }
            }
            row[c] = quorvant::cp1251::fromUtf8(utf8);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes rows of the table (Windows-1251) into the file, as checkedInRows reads them.
inline bool writeCheckedInRows(const char* file, const std::vector<quorvant::Row>& rows)
{
    QByteArray text;
    for (const quorvant::Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += '\t';
            for (const char ch : quorvant::cp1251::toUtf8(row[c])) {
                switch (ch) {
                case '\n':
                    text += "\\n";
                    break;
                case '\r':
                    text += "\\r";
                    break;
                case '\t':
                    text += "\\t";
                    break;
                case '\\':
                    text += "\\\\";
                    break;
                default:
                    text += ch;
                }
            }
        }
        text += '\n';
    }
    QFile out(checkedInRowsPath(file));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

#pragma once

#include <QTranslator>

namespace quorvant {

// Qt's texts that Debian's Russian translation of Qt 6.4 lacks and the save dialog shows: the
// type column's names for a folder, the file system's root, a link that leads nowhere and a
// special file. Installed after that translation, so that it is asked first and answers these
// alone.
class MissingTranslations final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
        int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace quorvant

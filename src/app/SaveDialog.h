#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class QFileDialog;
class QWidget;

namespace quorvant {

// The file types the dialog offers, in its order: type 1, 2 and 3.
struct FileType {
    enum class Format { Semicolons, Blanks, Workbook };
    const char* filter; // UTF-8
    const char* extension; // given to a name confirmed without one
    Format format;
};
inline constexpr std::array<FileType, 3> kFileTypes { {
    { "CSV-файл (*.csv)", "csv", FileType::Format::Semicolons },
    { "Текстовый файл (*.txt)", "txt", FileType::Format::Blanks },
    { "Excel-файл (*.xls)", "xls", FileType::Format::Workbook },
} };

// The window's one save dialog: living as long as the window, it opens with the name and type
// chosen last. No overwrite question. Tests answer it in advance with setNextAnswer.
class SaveDialog {
public:
    explicit SaveDialog(QWidget* parent)
        : parent_(parent)
    {
    }

    static QStringList filters(); // of kFileTypes
    bool exec(); // true when a file name was confirmed
    QString fileName() const { return fileName_; }
    const FileType& fileType() const { return kFileTypes.at(static_cast<std::size_t>(filterIndex_ - 1)); }
    QFileDialog& prepared(); // the dialog as it would open now (name and type preset)

    // The answer of the next exec: a full path and a type index, or nothing for Cancel.
    struct Answer {
        QString fileName;
        int filterIndex = 1;
    };
    void setNextAnswer(std::optional<Answer> answer) { nextAnswer_.emplace(std::move(answer)); }

private:
    void keepNamesAsGiven();

    QWidget* parent_;
    QPointer<QFileDialog> dialog_;
    QString fileName_;
    int filterIndex_ = 1;
    QString nameBeforeType_; // the name field as it stood when a type was last chosen
    std::optional<std::optional<Answer>> nextAnswer_; // set: the next exec's answer
};

} // namespace quorvant

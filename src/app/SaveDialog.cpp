#include "app/SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <iterator>

namespace quorvant {

namespace {

// A name confirmed without an extension gets the one of the type shown: "a" with type 2 is
// "a.txt"; a name that has an extension keeps it, whatever the type. The dialog's own default
// suffix follows only the types the user picks by hand, and not every platform dialog applies
// it: the type shown at the confirmation decides here.
QString withExtension(const QString& fileName, int filterIndex)
{
    static const char* const extensions[] = { "csv", "txt", "xls" };
    if (filterIndex < 1 || filterIndex > int(std::size(extensions))
        || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + QLatin1String(extensions[filterIndex - 1]);
}

} // namespace

SaveDialog::SaveDialog(QWidget* parent)
    : parent_(parent)
{
}

QStringList SaveDialog::filters()
{
    return { QStringLiteral("CSV-файл (*.csv)"), QStringLiteral("Текстовый файл (*.txt)"),
        QStringLiteral("Excel-файл (*.xls)") };
}

QFileDialog& SaveDialog::prepared()
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent_); // owned by the window
        dialog_->setObjectName("saveDialog_");
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setNameFilters(filters());
        dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    dialog_->selectNameFilter(filters().value(filterIndex_ - 1));
    if (!fileName_.isEmpty())
        dialog_->selectFile(fileName_);
    return *dialog_;
}

bool SaveDialog::exec()
{
    if (answerSet_) {
        answerSet_ = false;
        if (!nextAnswer_)
            return false;
        fileName_ = nextAnswer_->fileName;
        filterIndex_ = nextAnswer_->filterIndex;
        return true;
    }
    QFileDialog& dialog = prepared();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    filterIndex_ = static_cast<int>(filters().indexOf(dialog.selectedNameFilter())) + 1;
    fileName_ = withExtension(dialog.selectedFiles().constFirst(), filterIndex_);
    return true;
}

void SaveDialog::setNextAnswer(std::optional<Answer> answer)
{
    answerSet_ = true;
    nextAnswer_ = std::move(answer);
}

} // namespace quorvant

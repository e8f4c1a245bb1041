/*
 * Asks the user for a file name and type, and remembers both between calls. Execute either
 * consumes an answer queued by setNextAnswer or runs a Qt dialog, which prepared builds on first
 * use and reuses afterwards. Only an accepted answer changes the stored name and type, so a cancel
 * keeps the earlier ones.
 */
#include "app/TSaveDialog.h"

#include <QFileDialog>

namespace quorvant {

TSaveDialog::TSaveDialog(QWidget* parent)
    : parent_(parent)
{
}

QStringList TSaveDialog::filters()
{
    return { QStringLiteral("CSV-файл (*.csv)"), QStringLiteral("Текстовый файл (*.txt)"),
        QStringLiteral("Excel-файл (*.xls)") };
}

QFileDialog& TSaveDialog::prepared()
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent_); // owned by the window
        dialog_->setObjectName("SaveDialog1");
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setNameFilters(filters());
        dialog_->setDefaultSuffix(QStringLiteral("csv"));
        dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
        // A name typed without an extension gets the one of the chosen type (".csv" at first).
        QObject::connect(
            dialog_, &QFileDialog::filterSelected, dialog_, [d = dialog_.data()](const QString& filter) {
                // "CSV-файл (*.csv)" is cut after "*." to "csv)", and dropping the last character
                // leaves "csv".
                const qsizetype dot = filter.lastIndexOf(QLatin1String("*."));
                if (dot >= 0)
                    d->setDefaultSuffix(filter.mid(dot + 2).chopped(1));
            });
    }
    // filterIndex_ counts from 1, so 1 selects the first entry of filters().
    dialog_->selectNameFilter(filters().value(filterIndex_ - 1));
    if (!fileName_.isEmpty())
        dialog_->selectFile(fileName_);
    return *dialog_;
}

bool TSaveDialog::Execute()
{
    if (answerSet_) {
        // A queued answer serves one call only; an empty one plays the part of a cancel.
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
    fileName_ = dialog.selectedFiles().constFirst();
    filterIndex_ = static_cast<int>(filters().indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

void TSaveDialog::setNextAnswer(std::optional<Answer> answer)
{
    answerSet_ = true;
    nextAnswer_ = std::move(answer);
}

} // namespace quorvant

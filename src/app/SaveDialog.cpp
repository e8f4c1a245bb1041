#include "app/SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <utility>

namespace quorvant {

QStringList SaveDialog::filters()
{
    QStringList names;
    for (const FileType& type : kFileTypes)
        names << QString::fromUtf8(type.filter);
    return names;
}

QFileDialog& SaveDialog::prepared()
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent_); // owned by the window
        dialog_->setObjectName("saveDialog");
        // Qt's own dialog on every desktop: it speaks the program's language and keeps names.
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setNameFilters(filters());
        dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
        keepNamesAsGiven();
        // Size, type and date take the width their texts need; the name has the rest.
        if (auto* details = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = details->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    dialog_->selectNameFilter(filters().value(filterIndex_ - 1));
    if (!fileName_.isEmpty())
        dialog_->selectFile(fileName_);
    return *dialog_;
}

void SaveDialog::keepNamesAsGiven()
{
    // Choosing a type makes Qt's dialog swap the extension in the name field. The name is the
    // user's and the type alone decides the format: the name before the swap comes back.
    auto* name = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return;
    QObject::connect(name, &QLineEdit::textChanged, dialog_, [this](const QString& text) {
        nameBeforeChange_ = nameNow_;
        nameNow_ = text;
    });
    QObject::connect(
        name, &QLineEdit::textEdited, dialog_, [this](const QString& text) { nameTyped_ = text; });
    QObject::connect(dialog_, &QFileDialog::filterSelected, dialog_, [this, name] {
        const QString now = name->text();
        if (now == nameTyped_ || now == nameBeforeChange_)
            return; // nothing was swapped since the user's own edit
        const QFileInfo before(nameBeforeChange_);
        if (!before.suffix().isEmpty() && QFileInfo(now).completeBaseName() == before.completeBaseName())
            name->setText(nameBeforeChange_);
    });
}

bool SaveDialog::exec()
{
    if (nextAnswer_) {
        const std::optional<Answer> answer = *std::exchange(nextAnswer_, std::nullopt);
        if (!answer || answer->filterIndex < 1 || answer->filterIndex > int(kFileTypes.size()))
            return false;
        fileName_ = answer->fileName;
        filterIndex_ = answer->filterIndex;
        return true;
    }
    QFileDialog& dialog = prepared();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const int type = static_cast<int>(filters().indexOf(dialog.selectedNameFilter())) + 1;
    if (type < 1)
        return false;
    filterIndex_ = type;
    // A name without an extension gets the one of the type shown ("a" with type 2 is "a.txt");
    // the dialog's default suffix follows only the types picked by hand.
    fileName_ = dialog.selectedFiles().constFirst();
    if (QFileInfo(fileName_).suffix().isEmpty())
        fileName_ += QLatin1Char('.') + QLatin1String(fileType().extension);
    return true;
}

} // namespace quorvant

#include "app/SaveDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSignalBlocker>
#include <QTreeView>

#include <utility>

namespace quorvant {
namespace {

// Qt's dialog gives sizes and dates in the system's locale, and the type column's words for a folder,
// the root, a dangling link and a special file are missing from Debian's Russian translation of Qt
// 6.4: the window speaks Russian in any locale.
class DetailsInRussian final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        static const QHash<QString, QString> types { { "Folder", "Папка" }, { "Drive", "Диск" },
            { "Shortcut", "Ярлык" }, { "Unknown", "Неизвестный" } };
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        const QModelIndex file = mapToSource(index);
        QVariant shown = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole || !files)
            return shown;
        if (index.column() == 1 && !files->isDir(file))
            return QLocale().formattedDataSize(files->size(file));
        if (index.column() == 2)
            return types.value(shown.toString(), shown.toString());
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        return shown;
    }
};

} // namespace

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
        dialog_->setProxyModel(new DetailsInRussian(dialog_));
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
        dialog_->resize(720, 440); // room for a name beside them
    }
    dialog_->selectNameFilter(filters().value(filterIndex_ - 1));
    if (!fileName_.isEmpty())
        dialog_->selectFile(fileName_);
    return *dialog_;
}

void SaveDialog::keepNamesAsGiven()
{
    // Choosing a type makes Qt's dialog swap the extension in the name field, and a name it then
    // finds in its list is shown bare, without its folder. The name is the user's and the type alone
    // decides the format: the name as it stood before the choice comes back, as typed.
    auto* name = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* list = dialog_->findChild<QListView*>(QStringLiteral("listView"));
    if (!name || !types || !list)
        return;
    QObject::connect(
        types, &QComboBox::currentIndexChanged, dialog_, [this, name] { nameBeforeType_ = name->text(); });
    QObject::connect(dialog_, &QFileDialog::filterSelected, dialog_, [this, name, list] {
        list->selectionModel()->clear(); // else it would stand for the name
        const QSignalBlocker asTyped(name); // no lookup in the list, which would show a bare name
        name->setText(nameBeforeType_);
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
    // The name as typed, in the folder shown: the list may still hold the file saved last. One
    // without an extension gets the type's ("a" and "a." with type 2 are "a.txt").
    const auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString typed = field ? field->text() : QString();
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
        typed.replace(0, 1, QDir::homePath());
    fileName_
        = typed.isEmpty() ? dialog.selectedFiles().constFirst() : dialog.directory().absoluteFilePath(typed);
    if (QFileInfo(fileName_).suffix().isEmpty())
        fileName_ += (fileName_.endsWith(u'.') ? QString() : QStringLiteral(".")) + fileType().extension;
    return true;
}

} // namespace quorvant

/*
 * Shows modal message and question boxes, or hands their content to a replacement function when
 * one is set. show() and askSaveBefore() build a Shown first, so the box and its replacement get
 * the same caption and text; reportError() goes through sentence() and then show(). The two
 * replacements are globals without a lock, and they are looked at before a box is made.
 */
#include "app/Dialogs.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace quorvant::dialogs {
namespace {

// What tests put in place of the boxes.
Sink sink;
Asker asker;

} // namespace

void show(QWidget* parent, Shown::Kind kind, const QString& text, const QString& detail)
{
    const Shown shown { kind, QString::fromLatin1(kApplicationTitle), text, detail };
    if (sink) {
        sink(shown);
        return;
    }
    const QMessageBox::Icon icon = kind == Shown::Kind::Error ? QMessageBox::Critical
        : kind == Shown::Kind::Information                    ? QMessageBox::Information
                                                              : QMessageBox::NoIcon;
    QMessageBox box(icon, shown.caption, shown.text, QMessageBox::Ok, parent);
    box.setObjectName(kind == Shown::Kind::Error ? "ErrorBox" : "MessageBox");
    box.setInformativeText(shown.detail);
    // About as wide as the window, so that an address or a server's answer is not broken word by word.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(400, 0), grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void setSink(Sink next)
{
    sink = std::move(next);
}

void setAsker(Asker next)
{
    asker = std::move(next);
}

CloseAnswer askSaveBefore(QWidget* parent, const QString& before)
{
    const Shown shown { Shown::Kind::Question, QString::fromLatin1(kApplicationTitle),
        QStringLiteral("Собранные строки не сохранены. Сохранить их перед %1?").arg(before) };
    if (asker)
        return asker(shown);
    QMessageBox box(QMessageBox::Question, shown.caption, shown.text, QMessageBox::NoButton, parent);
    box.setObjectName("QuestionBox");
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    // Escape or closing the box counts as this button. Its pointer is not kept, since neither
    // comparison below matches it and the answer falls through to Cancel.
    box.setEscapeButton(box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return CloseAnswer::Save;
    if (box.clickedButton() == discard)
        return CloseAnswer::Discard;
    return CloseAnswer::Cancel;
}

QString sentence(const QString& text)
{
    // The empty test comes first because back() needs a character. The comparison is by character
    // code: '!' and ')' lie below '.', so "Failed!" stays as it is.
    return !text.isEmpty() && text.back() > u'.' ? text + u'.' : text;
}

void reportError(QWidget* parent, const QString& text)
{
    show(parent, Shown::Kind::Error, sentence(text));
}

} // namespace quorvant::dialogs

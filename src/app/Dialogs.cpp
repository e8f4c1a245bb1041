#include "app/Dialogs.h"

#include "common/Error.h"

#include <QMessageBox>

namespace quorvant::dialogs {
namespace {

Sink& sink()
{
    static Sink instance;
    return instance;
}

void show(QWidget* parent, Shown::Kind kind, const QString& text)
{
    const Shown shown { kind, QString::fromLatin1(kApplicationTitle), text };
    if (sink()) {
        sink()(shown);
        return;
    }
    const QMessageBox::Icon icon = kind == Shown::Kind::Error ? QMessageBox::Critical
        : kind == Shown::Kind::Information                    ? QMessageBox::Information
                                                              : QMessageBox::NoIcon;
    QMessageBox box(icon, shown.caption, shown.text, QMessageBox::Ok, parent);
    box.setObjectName(kind == Shown::Kind::Error ? "ErrorBox" : "MessageBox");
    box.exec();
}

} // namespace

void setSink(Sink s)
{
    sink() = std::move(s);
}

void showMessage(QWidget* parent, const QString& text)
{
    show(parent, Shown::Kind::Message, text);
}

void showInformation(QWidget* parent, const QString& text)
{
    show(parent, Shown::Kind::Information, text);
}

void reportError(QWidget* parent, const std::exception& error)
{
    reportError(parent, QString::fromStdString(error.what()));
}

void reportError(QWidget* parent, const QString& text)
{
    show(parent, Shown::Kind::Error, QString::fromStdString(errorBoxText(text.toStdString())));
}

} // namespace quorvant::dialogs

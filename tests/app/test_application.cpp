// The application object: Qt's own texts in Russian whatever the locale (the test runs under
// LANG=C and again under en_US), its description for screen readers, nothing written into the
// user's settings by a save through the real dialog, and the last-resort report: what a handler
// throws past every command is shown in the error box and the program goes on; when the box
// itself cannot be made (memory has run out), the text goes to the standard error and nothing is
// thrown further.

#include "FormFixture.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "common/Error.h"
#include "table/ResultsModel.h"

#include "TestClasses.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvant;

namespace {

// An object whose every event throws what it is told to.
class Thrower : public QObject {
public:
    std::function<void()> toThrow;
    bool event(QEvent*) override
    {
        toThrow();
        return true;
    }
};

// What the process writes to its standard error while it lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        if (pipe(pipe_) != 0)
            return;
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_[1], STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        restore();
        close(pipe_[0]);
    }
    QByteArray text()
    {
        restore();
        QByteArray out;
        char buffer[256];
        for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(pipe_[1]);
        saved_ = -1;
    }
    int pipe_[2] = { -1, -1 };
    int saved_ = -1;
};

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { dialogs::setSink({}); }

    // The save dialog as the user sees it (a folder's type too, which Debian's translation
    // lacks), a message box's button and a field's context menu.
    void qtTextsAreRussian()
    {
        MainWindow form;
        QFileDialog& dialog = form.saveDialog().prepared();
        QTemporaryDir shown;
        const QString folder = shown.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        dialog.setDirectory(shown.path());
        QString title;
        QStringList labels;
        QStringList buttons;
        QString folderType;
        const QString file = shown.filePath(QStringLiteral("contacts.csv"));
        {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly) && made.write(QByteArray(2500, 'x')) == 2500);
        }
        QStringList details; // the file's size and date as the list shows them
        onceOpen([&](QFileDialog& d) {
            title = d.windowTitle();
            for (const char* name : { "lookInLabel", "fileNameLabel", "fileTypeLabel" })
                labels << d.findChild<QLabel*>(QLatin1String(name))->text();
            for (QAbstractButton* button : d.findChild<QDialogButtonBox*>()->buttons())
                buttons << button->text();
            // The type column fills in once the dialog has read the folder.
            const auto* list = d.findChild<QTreeView*>(QStringLiteral("treeView"));
            if (const auto* files = d.findChild<QFileSystemModel*>(); files && list) {
                const auto* proxy = qobject_cast<const QAbstractProxyModel*>(list->model());
                const auto type = [&] {
                    const QModelIndex at = files->index(folder, 2);
                    return (proxy ? proxy->mapFromSource(at) : at).data().toString();
                };
                folderType = QTest::qWaitFor([&type] { return !type().isEmpty(); }, 20'000)
                    ? type()
                    : QStringLiteral("(not read)");
            }
            const auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
            const auto row = [view] {
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                    if (view->model()->index(r, 0, view->rootIndex()).data()
                        == QStringLiteral("contacts.csv"))
                        return r;
                return -1;
            };
            if (view && QTest::qWaitFor([&row] { return row() >= 0; }, 20'000))
                for (const int column : { 1, 3 })
                    details << view->model()->index(row(), column, view->rootIndex()).data().toString();
            d.reject();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QCOMPARE(details,
            QStringList({ russian.formattedDataSize(2500),
                russian.toString(QFileInfo(file).lastModified(), QLocale::ShortFormat) }));
        QCOMPARE(title, QStringLiteral("Сохранить как"));
        QCOMPARE(labels, QStringList({ "Перейти к:", "&Имя файла:", "Типы файлов:" }));
        buttons.sort();
        QCOMPARE(buttons, QStringList({ "&Сохранить", "Отмена" }));
        QCOMPARE(folderType, QStringLiteral("Папка"));

        QMessageBox box(QMessageBox::Information, "Quorvant", "text", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(
            box.button(QMessageBox::Ok)->text(), QStringLiteral("OK")); // Qt's Russian keeps it, without "&"
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));

        QLineEdit field;
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList actions;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                actions << action->text().section(u'\t', 0, 0);
        QCOMPARE(actions.first(), QStringLiteral("&Отменить действие"));
    }

    // What a screen reader is told of the program itself: its name and what it is for, not
    // the path of its binary (Qt's description).
    void theProgramDescribesItself()
    {
        QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
        QVERIFY(program);
        QCOMPARE(program->role(), QAccessible::Application);
        QCOMPARE(program->text(QAccessible::Name), QStringLiteral("Quorvant"));
        QCOMPARE(program->text(QAccessible::Description),
            QStringLiteral("Сбор названий, e-mail и телефонов рекламодателей с сайта объявлений в таблицу"));
        MainWindow form;
        form.show();
        QCOMPARE(program->childCount(), 1); // the window, as before
    }

    // A save through Qt's real dialog, then the window and its dialog gone: nothing of it is
    // left in this test's own settings folder or home (the user's are never touched).
    void aSaveWritesNothingIntoTheSettings()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY2(config.contains(QStringLiteral("test-homes")), qPrintable(config));
        QVERIFY(filesUnder(config).isEmpty());
        QVERIFY(filesUnder(home).isEmpty());

        QTemporaryDir dir;
        {
            RecordedBoxes boxes;
            MainWindow form;
            QCOMPARE(runToResults(form, 1), QString());
            form.saveDialog().prepared().setDirectory(dir.path());
            onceOpen([](QFileDialog& d) {
                auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setFocus();
                QTest::keyClicks(name, QStringLiteral("contacts"));
                QTest::keyClick(name, Qt::Key_Return);
            });
            WindowControls(form).saveButton->click();
            QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join(u'\n')));
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("contacts.csv"))));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(filesUnder(config), QStringList());
        QCOMPARE(filesUnder(home), QStringList());
    }

    void escapedErrorsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an error of the program") << 0 << "Cannot write file";
        QTest::newRow("memory has run out") << 1 << "Не хватает памяти.";
        QTest::newRow("anything else") << 2 << "Неизвестная ошибка.";
    }
    void escapedErrorsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        if (kind == 0)
            shown += '.';
        std::vector<dialogs::Shown> boxes;
        dialogs::setSink([&](const dialogs::Shown& s) { boxes.push_back(s); });
        Thrower thrower;
        thrower.toThrow = [kind] {
            if (kind == 0)
                throw Error("Cannot write file");
            if (kind == 1)
                throw std::bad_alloc();
            throw 42;
        };
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].kind, dialogs::Shown::Kind::Error);
        QCOMPARE(boxes[0].caption, QStringLiteral("Quorvant"));
        QCOMPARE(boxes[0].text, shown);
    }

    // The box fails to allocate: the report neither throws nor aborts.
    void aReportThatCannotBeShownGoesToStandardError()
    {
        dialogs::setSink([](const dialogs::Shown&) { throw std::bad_alloc(); });
        Thrower thrower;
        thrower.toThrow = [] { throw std::bad_alloc(); };
        CapturedStderr err;
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &event));
        QCOMPARE(QString::fromUtf8(err.text()), QStringLiteral("Quorvant: Не хватает памяти\n"));
    }
};

// Under the program's own application object, which reports what its handlers throw.
QUORVANT_TEST_RUNNER(TestApplication, Application app(argc, argv);)

#include "test_application.moc"

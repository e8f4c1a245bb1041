/*
 * Answers a client's calls from the application object down to a workbook, its window and its
 * saving. Each object turns the member name into a position in its own table and acts on that
 * position, so the order of the names and the cases must stay in step. Objects are made afresh for
 * each answer and share data through pointers: the application and its WorkBooks collection share
 * one state, whose current workbook Add replaces, while a workbook or window object keeps the
 * workbook it was made with.
 */
#include "export/spreadsheet/ApplicationObjects.h"

#include "common/Error.h"
#include "export/spreadsheet/Refusal.h"
#include "export/spreadsheet/SheetObjects.h"
#include "export/spreadsheet/XlsxFile.h"

#include <QFileInfo>
#include <QString>

#include <array>
#include <utility>

namespace quorvant::spreadsheet {
namespace {

using automation::CallKind;
using automation::expectArgCount;
using automation::expectRead;
using automation::resolveMember;
using automation::Variant;
using Args = std::span<const Variant>;

// The window of the workbook: DisplayGridlines concerns its sheet on the screen.
class WindowObject : public automation::AutomationObject {
public:
    explicit WindowObject(std::shared_ptr<Workbook> book)
        : book_(std::move(book))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 1> names = { "DisplayGridlines" };
        resolveMember(member, names);
        // Only false passes; true is refused with "Unable to set the DisplayGridlines property of
        // the Window class".
        book_->sheet.showGridlines = acceptedValue<bool>(kind, args, { false }, names[0], "Window");
        return {};
    }

private:
    std::shared_ptr<Workbook> book_;
};

class WorkbookObject : public automation::AutomationObject {
public:
    explicit WorkbookObject(std::shared_ptr<Workbook> book)
        : book_(std::move(book))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 2> names = { "WorkSheets", "SaveAs" };
        const std::size_t which = resolveMember(member, names);
        // SaveAs is called, not assigned to, so it passes the same check as the read of
        // WorkSheets. Both take exactly one argument, which makes args[0] valid below.
        expectRead(kind);
        expectArgCount(args, 1);
        if (which == 0) {
            // The model keeps a single sheet, so 1 is the only index there is.
            if (automation::intArg(args[0]) != 1)
                throw Error("Invalid index");
            return Variant(std::make_shared<WorksheetObject>(book_));
        }
        // The name is taken as given, whatever its extension: the file is always a workbook.
        const QString name = QString::fromStdString(automation::textArg(args[0]));
        // A relative name is resolved against the current directory of this process.
        saveXlsx(*book_, QFileInfo(name).absoluteFilePath());
        return {};
    }

private:
    std::shared_ptr<Workbook> book_;
};

class WorkbooksObject : public automation::AutomationObject {
public:
    explicit WorkbooksObject(std::shared_ptr<ApplicationState> state)
        : state_(std::move(state))
    {
    }

    Variant invoke(std::string_view member, CallKind kind, Args args) override
    {
        static constexpr std::array<std::string_view, 1> names = { "Add" };
        resolveMember(member, names);
        expectRead(kind);
        expectArgCount(args, 0);
        // Workbook and window objects handed out earlier still own the former workbook and go on
        // changing that one, not the new one.
        state_->book = std::make_shared<Workbook>();
        return Variant(std::make_shared<WorkbookObject>(state_->book));
    }

private:
    std::shared_ptr<ApplicationState> state_;
};

} // namespace

Variant ApplicationObject::invoke(std::string_view member, CallKind kind, Args args)
{
    static constexpr std::array<std::string_view, 5> names
        = { "DisplayAlerts", "WorkBooks", "ActiveWindow", "ActiveWorkbook", "Visible" };
    const std::size_t which = resolveMember(member, names);
    // Refers to the pointer in the shared state, so a workbook that a WorkbooksObject has added is
    // seen here at the next call.
    const std::shared_ptr<Workbook>& book = state_->book;
    switch (which) {
    case 0:
        // Nothing here ever asks a question: the setting has nothing to change.
        acceptedValue<bool>(kind, args, { false, true }, names[which], "Application");
        return {};
    case 1:
        expectRead(kind);
        if (args.empty())
            return Variant(std::make_shared<WorkbooksObject>(state_));
        expectArgCount(args, 1);
        // Only the last workbook is kept: after two calls of Add, index 1 gives the second one and
        // index 2 is still invalid. Before the first Add, index 1 fails as well.
        if (automation::intArg(args[0]) != 1 || !book)
            throw Error("Invalid index");
        return Variant(std::make_shared<WorkbookObject>(book));
    case 2:
    case 3:
        expectRead(kind);
        expectArgCount(args, 0);
        if (!book)
            return {}; // no workbook, no window: the object model answers Nothing
        if (which == 2)
            return Variant(std::make_shared<WindowObject>(book));
        return Variant(std::make_shared<WorkbookObject>(book));
    default:
        // The saved workbook is shown by the export, through the desktop: the server has no
        // window of its own.
        acceptedValue<bool>(kind, args, { true }, names[which], "Application");
        return {};
    }
}

} // namespace quorvant::spreadsheet

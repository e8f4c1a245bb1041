#include "export/spreadsheet/ApplicationObjects.h"

#include "common/Error.h"
#include "export/spreadsheet/Refusal.h"
#include "export/spreadsheet/SheetObjects.h"
#include "export/spreadsheet/XlsxFile.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace quorvant::spreadsheet {
namespace {

using automation::CallKind;
using automation::expectArgCount;
using automation::expectRead;
using automation::expectSet;
using automation::resolveMember;
using automation::toBool;
using automation::toInt;
using automation::toText;
using automation::Variant;
using Args = std::span<const Variant>;

WorkbookOpener& opener()
{
    static WorkbookOpener current;
    return current;
}

// The window of the active workbook: DisplayGridlines concerns its sheet on the screen.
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
        expectSet(kind);
        expectArgCount(args, 1);
        book_->sheets.front().showGridlines = toBool(args[0]);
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
        expectRead(kind);
        expectArgCount(args, 1);
        if (which == 0) {
            const int index = toInt(args[0]);
            if (index < 1 || static_cast<std::size_t>(index) > book_->sheets.size())
                throw Error("Invalid index");
            return Variant(
                std::make_shared<WorksheetObject>(SheetRef { book_, static_cast<std::size_t>(index - 1) }));
        }
        // The name is taken as given, whatever its extension: the file is always a workbook.
        const QString fileName = QFileInfo(QString::fromStdString(toText(args[0]))).absoluteFilePath();
        saveXlsx(*book_, fileName);
        book_->fileName = fileName;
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
        auto book = std::make_shared<Workbook>();
        state_->workbooks.push_back(book);
        state_->active = book;
        return Variant(std::make_shared<WorkbookObject>(std::move(book)));
    }

private:
    std::shared_ptr<ApplicationState> state_;
};

} // namespace

void setOpener(WorkbookOpener next)
{
    opener() = std::move(next);
}

Variant ApplicationObject::invoke(std::string_view member, CallKind kind, Args args)
{
    static constexpr std::array<std::string_view, 5> names
        = { "DisplayAlerts", "WorkBooks", "ActiveWindow", "ActiveWorkbook", "Visible" };
    const std::size_t which = resolveMember(member, names);
    switch (which) {
    case 0:
        expectSet(kind);
        expectArgCount(args, 1);
        // Nothing here ever asks a question; the setting is kept for what the object model shows.
        state_->displayAlerts = toBool(args[0]);
        return {};
    case 1: {
        expectRead(kind);
        if (args.empty())
            return Variant(std::make_shared<WorkbooksObject>(state_));
        expectArgCount(args, 1);
        const int index = toInt(args[0]);
        if (index < 1 || static_cast<std::size_t>(index) > state_->workbooks.size())
            throw Error("Invalid index");
        return Variant(
            std::make_shared<WorkbookObject>(state_->workbooks[static_cast<std::size_t>(index - 1)]));
    }
    case 2:
        expectRead(kind);
        expectArgCount(args, 0);
        if (!state_->active)
            return {}; // no workbook, no window: the object model answers Nothing
        return Variant(std::make_shared<WindowObject>(state_->active));
    case 3:
        expectRead(kind);
        expectArgCount(args, 0);
        if (!state_->active)
            return {};
        return Variant(std::make_shared<WorkbookObject>(state_->active));
    default: {
        expectSet(kind);
        expectArgCount(args, 1);
        const bool show = toBool(args[0]);
        const bool shown = std::exchange(state_->visible, show);
        // Showing the application shows its workbook: the one saved is opened for the user.
        if (show && !shown && state_->active && !state_->active->fileName.isEmpty() && opener())
            opener()(state_->active->fileName);
        return {};
    }
    }
}

} // namespace quorvant::spreadsheet

/*
 * The client side of late binding: get(), call() and set() differ only in the kind they pass to
 * invoke(), which tells the observer, then forwards to the referenced object. Results come back
 * wrapped, so calls can be chained.
 */
#include "export/automation/OleObject.h"

#include "common/Error.h"

#include <utility>

namespace quorvant::automation {
namespace {

CallObserver& observer()
{
    static CallObserver current;
    return current;
}

} // namespace

OleObject OleObject::get(std::string_view member, std::initializer_list<Variant> indexes) const
{
    return OleObject(invoke(member, CallKind::Get, indexes));
}

OleObject OleObject::call(std::string_view member, std::initializer_list<Variant> args) const
{
    return OleObject(invoke(member, CallKind::Call, args));
}

void OleObject::set(std::string_view member, std::initializer_list<Variant> indexesAndValue) const
{
    invoke(member, CallKind::Set, indexesAndValue);
}

Variant OleObject::invoke(std::string_view member, CallKind kind, std::initializer_list<Variant> args) const
{
    // A view of the caller's list, which ends with the call expression: arguments kept longer must
    // be copied.
    const std::span<const Variant> arguments(args.begin(), args.size());
    // Runs before the reference is checked, so calls that then throw are observed too.
    if (observer())
        observer()(member, kind, arguments);
    const ObjectRef& object = value_.object();
    if (!object)
        throw Error("Variant does not reference an automation object");
    return object->invoke(member, kind, arguments);
}

CallObserver setCallObserver(CallObserver next)
{
    return std::exchange(observer(), std::move(next));
}

} // namespace quorvant::automation

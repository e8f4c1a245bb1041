#pragma once

#include "common/Error.h"
#include "export/automation/AutomationObject.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvant::spreadsheet {

// The object model's own words for a value or an index that it does not take.
[[noreturn]] inline void refuse(
    automation::CallKind kind, std::string_view property, std::string_view className)
{
    const char* verb = kind == automation::CallKind::Set ? "set" : "get";
    throw Error("Unable to " + std::string(verb) + " the " + std::string(property) + " property of the "
        + std::string(className) + " class");
}

// The new value of a property set: one argument, of the member's type (std::int32_t, bool or
// std::string_view for a text) and among the values that the workbook export passes; any
// other value is refused.
template <typename T>
T acceptedValue(automation::CallKind kind, std::span<const automation::Variant> args,
    std::initializer_list<T> accepted, std::string_view property, std::string_view className)
{
    automation::expectSet(kind);
    automation::expectArgCount(args, 1);
    T value {};
    if constexpr (std::is_same_v<T, bool>)
        value = automation::boolArg(args[0]);
    else if constexpr (std::is_same_v<T, std::string_view>)
        value = automation::textArg(args[0]);
    else
        value = automation::intArg(args[0]);
    if (std::ranges::find(accepted, value) == accepted.end())
        refuse(kind, property, className);
    return value;
}

// An index argument from 1 to `limit`; any other is refused as the sheet's object model does.
inline int checkedIndex(
    const automation::Variant& value, int limit, automation::CallKind kind, std::string_view member)
{
    const int index = automation::intArg(value);
    if (index < 1 || index > limit)
        refuse(kind, member, "Worksheet");
    return index;
}

} // namespace quorvant::spreadsheet

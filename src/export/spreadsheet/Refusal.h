#pragma once

#include "common/Error.h"
#include "export/automation/AutomationObject.h"

#include <string>
#include <string_view>

namespace quorvant::spreadsheet {

// The object model's own words for a value or an index that it does not take.
[[noreturn]] inline void refuse(
    automation::CallKind kind, std::string_view property, std::string_view className)
{
    const char* verb = kind == automation::CallKind::Set ? "set" : "get";
    throw Error("Unable to " + std::string(verb) + " the " + std::string(property) + " property of the "
        + std::string(className) + " class");
}

} // namespace quorvant::spreadsheet

/*
 * Reads typed values out of call arguments and results, through one check that converts nothing:
 * an integer 1 is not accepted where a boolean is wanted.
 */
#include "export/automation/Variant.h"

#include "common/Error.h"

namespace quorvant::automation {
namespace {

template <typename T> const T& argOf(const Variant& value)
{
    const auto* held = std::get_if<T>(&value.value());
    if (!held)
        throw Error("Type mismatch");
    return *held;
}

} // namespace

const ObjectRef& Variant::object() const
{
    // Static, so that the reference returned for a non-object stays valid after the call.
    static const ObjectRef none;
    const auto* object = std::get_if<ObjectRef>(&value_);
    return object ? *object : none;
}

std::int32_t intArg(const Variant& value)
{
    return argOf<std::int32_t>(value);
}

bool boolArg(const Variant& value)
{
    return argOf<bool>(value);
}

const std::string& textArg(const Variant& value)
{
    return argOf<std::string>(value);
}

} // namespace quorvant::automation

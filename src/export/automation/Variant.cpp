#include "export/automation/Variant.h"

#include "common/Error.h"

#include <charconv>

namespace quorvant::automation {
namespace {

[[noreturn]] void typeMismatch()
{
    throw Error("Type mismatch");
}

std::int32_t parseInt(const std::string& text)
{
    std::int32_t result = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, result);
    if (error != std::errc() || end != last || first == last)
        typeMismatch();
    return result;
}

} // namespace

const ObjectRef& Variant::object() const
{
    static const ObjectRef none;
    const auto* object = std::get_if<ObjectRef>(&value_);
    return object ? *object : none;
}

std::int32_t toInt(const Variant& value)
{
    const auto& v = value.value();
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i;
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? -1 : 0;
    if (const auto* text = std::get_if<std::string>(&v))
        return parseInt(*text);
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    typeMismatch();
}

bool toBool(const Variant& value)
{
    const auto& v = value.value();
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    if (const auto* text = std::get_if<std::string>(&v)) {
        if (*text == "True" || *text == "true")
            return true;
        if (*text == "False" || *text == "false")
            return false;
    }
    return toInt(value) != 0;
}

std::string toText(const Variant& value)
{
    const auto& v = value.value();
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    if (std::holds_alternative<std::monostate>(v))
        return {};
    typeMismatch();
}

} // namespace quorvant::automation

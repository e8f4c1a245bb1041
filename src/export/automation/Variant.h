#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace quorvant::automation {

class AutomationObject;
using ObjectRef = std::shared_ptr<AutomationObject>;

// One argument or result of an automation call: empty, a 32-bit integer, an automation
// boolean, a text (UTF-8) or a reference to an object. Holding a reference keeps the
// object alive; dropping the variant releases it.
class Variant {
public:
    using Value = std::variant<std::monostate, std::int32_t, bool, std::string, ObjectRef>;

    Variant() = default;
    Variant(std::int32_t value)
        : value_(value)
    {
    }
    Variant(bool value)
        : value_(value)
    {
    }
    Variant(std::string value)
        : value_(std::move(value))
    {
    }
    Variant(const char* value)
        : value_(std::string(value))
    {
    }
    Variant(ObjectRef object)
        : value_(std::move(object))
    {
    }

    const Value& value() const { return value_; }
    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    // The object referenced, or null when the variant holds anything else.
    const ObjectRef& object() const;

private:
    Value value_;
};

// An argument as the one type that a member takes; any other type throws
// Error("Type mismatch"). The client passes every value in its member's own type.
std::int32_t intArg(const Variant& value);
bool boolArg(const Variant& value);
const std::string& textArg(const Variant& value);

} // namespace quorvant::automation

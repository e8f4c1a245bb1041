#pragma once

#include "export/automation/AutomationObject.h"

#include <functional>
#include <initializer_list>
#include <string_view>

namespace quorvant::automation {

// The client's hold on an automation result, as a late-bound variant: calls go by member
// name to the object it references; the reference is released with the wrapper.
class OleObject {
public:
    OleObject() = default;
    explicit OleObject(Variant value)
        : value_(std::move(value))
    {
    }

    // A property read, with index arguments where the property takes them.
    OleObject get(std::string_view member, std::initializer_list<Variant> indexes = {}) const;
    // A method call.
    OleObject call(std::string_view member, std::initializer_list<Variant> args = {}) const;
    // A property write: index arguments first, the new value last.
    void set(std::string_view member, std::initializer_list<Variant> indexesAndValue) const;

    const Variant& value() const { return value_; }

private:
    Variant invoke(std::string_view member, CallKind kind, std::initializer_list<Variant> args) const;

    Variant value_;
};

// Told of every call that a client makes, before it is made.
using CallObserver
    = std::function<void(std::string_view member, CallKind kind, std::span<const Variant> args)>;

// Installs `observer` (an empty one removes it) and returns the one it replaces.
CallObserver setCallObserver(CallObserver observer);

} // namespace quorvant::automation

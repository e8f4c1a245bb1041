#pragma once

#include "export/automation/Variant.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace quorvant::automation {

// The three kinds of call: a property read (possibly with index arguments), a method call,
// and a property write whose last argument is the new value.
enum class CallKind { Get, Call, Set };

// The server side of an automation object: every call arrives by member name, which the
// object resolves without regard to letter case when the call is made, as late binding does.
class AutomationObject {
public:
    AutomationObject();
    virtual ~AutomationObject();
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    virtual Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) = 0;

    // Objects alive at this moment, of every server: shows that a client released all it held.
    static std::size_t liveCount();
};

// Letter case does not count in member names and programmatic identifiers (ASCII letters).
bool sameName(std::string_view a, std::string_view b);

// The position of `member` among `names`; a name the object does not know throws
// Error("Method 'NAME' not supported by automation object").
std::size_t resolveMember(std::string_view member, std::span<const std::string_view> names);

// What an object's members check before they act. A read member answers a get and a call
// alike, as a dispatch interface does; the wrong kind throws Error("Member not found"),
// a wrong argument count Error("Invalid number of parameters").
void expectRead(CallKind kind);
void expectSet(CallKind kind);
void expectArgCount(std::span<const Variant> args, std::size_t count);

} // namespace quorvant::automation

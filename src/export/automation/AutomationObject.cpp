/*
 * Shared groundwork for automation servers: the base class counts live objects in its constructor
 * and destructor, and free functions check a call before it acts. A member name becomes an index
 * through resolveMember(), and the expect functions test the call's kind and argument count,
 * throwing Error on a mismatch.
 */
#include "export/automation/AutomationObject.h"

#include "common/Error.h"

#include <algorithm>
#include <string>

namespace quorvant::automation {
namespace {

std::size_t liveObjects = 0; // one thread: automation runs on the window's thread alone

char lower(char c)
{
    // Only A to Z change, whatever the locale: 'Q' is 16 past 'A', giving 'q'. Other bytes must
    // match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

AutomationObject::AutomationObject()
{
    ++liveObjects;
}

AutomationObject::~AutomationObject()
{
    --liveObjects;
}

std::size_t AutomationObject::liveCount()
{
    return liveObjects;
}

bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

std::size_t resolveMember(std::string_view member, std::span<const std::string_view> names)
{
    // The first match wins, so the result depends on the order of `names`.
    const auto found
        = std::ranges::find_if(names, [&](std::string_view name) { return sameName(name, member); });
    if (found == names.end())
        throw Error("Method '" + std::string(member) + "' not supported by automation object");
    return static_cast<std::size_t>(found - names.begin());
}

void expectRead(CallKind kind)
{
    if (kind == CallKind::Set)
        throw Error("Member not found");
}

void expectSet(CallKind kind)
{
    if (kind != CallKind::Set)
        throw Error("Member not found");
}

void expectArgCount(std::span<const Variant> args, std::size_t count)
{
    // For a Set the count includes the new value: one index and a value make 2.
    if (args.size() != count)
        throw Error("Invalid number of parameters");
}

} // namespace quorvant::automation

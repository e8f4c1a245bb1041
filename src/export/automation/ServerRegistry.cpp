/*
 * Maps programmatic identifiers to factories, in one list for the whole process. Servers are
 * registered first; createOleObject() then finds the entry by name, runs its factory and wraps the
 * new object for the client.
 */
#include "export/automation/ServerRegistry.h"

#include "common/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace quorvant::automation {
namespace {

constexpr std::uint32_t kInvalidClassString = 0x800401F3; // CO_E_CLASSSTRING

struct Registration {
    std::string progId;
    ServerFactory factory;
};

std::vector<Registration>& registry()
{
    // Built on first use, so registering works even during another file's static initialization.
    static std::vector<Registration> servers;
    return servers;
}

auto findServer(std::string_view progId)
{
    // The iterator is good only until the list next grows or shrinks.
    return std::ranges::find_if(
        registry(), [&](const Registration& r) { return sameName(r.progId, progId); });
}

// The text shown for an automation failure that has no description of its own.
std::string oleErrorText(std::uint32_t code)
{
    char text[32];
    // Ten characters, eight hex digits and the NUL take 19 of the 32 bytes.
    std::snprintf(text, sizeof text, "OLE error %.8X", static_cast<unsigned>(code));
    return text;
}

} // namespace

void registerServer(const std::string& progId, ServerFactory factory)
{
    const auto found = findServer(progId);
    if (found != registry().end()) {
        // Registering a name again swaps the factory but keeps the first spelling, so names stay
        // unique.
        found->factory = std::move(factory);
        return;
    }
    registry().push_back({ progId, std::move(factory) });
}

void unregisterServer(const std::string& progId)
{
    const auto found = findServer(progId);
    if (found != registry().end())
        registry().erase(found);
}

OleObject createOleObject(std::string_view progId)
{
    const auto found = findServer(progId);
    // An entry with an empty factory fails just as an unknown name does.
    if (found == registry().end() || !found->factory)
        throw Error(oleErrorText(kInvalidClassString));
    return OleObject(Variant(found->factory()));
}

} // namespace quorvant::automation

#pragma once

#include "export/automation/OleObject.h"

#include <functional>
#include <string>
#include <string_view>

namespace quorvant::automation {

// Makes a new application object of a server each time a client asks for one.
using ServerFactory = std::function<ObjectRef()>;

// Serves `progId` (letter case does not count) with `factory`, replacing any earlier one.
void registerServer(const std::string& progId, ServerFactory factory);
void unregisterServer(const std::string& progId);

// A new object of the server registered for `progId`. An identifier that no server serves
// throws Error("OLE error 800401F3"), the code of an invalid class string.
OleObject createOleObject(std::string_view progId);

} // namespace quorvant::automation

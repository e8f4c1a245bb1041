#include "harvest/PageBuffer.h"

#include "common/Cp1251.h"
#include "harvest/Matcher.h"

namespace quorvant {

void toPageText(PageBuffer& buffer, Matcher& regex)
{
    cp1251::fromUtf8InPlace(buffer.text);
    regex.setInput(buffer.text); // the search object keeps its own copy
}

} // namespace quorvant

#include "harvest/PageBuffer.h"

#include "common/Cp1251.h"
#include "harvest/TRegExpr.h"

namespace quorvant {

void toPageText(PageBuffer& buffer, TRegExpr& regex)
{
    cp1251::fromUtf8InPlace(buffer.text);
    regex.setInput(buffer.text); // the search object keeps its own copy
}

} // namespace quorvant

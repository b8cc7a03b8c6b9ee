#include "help/voruravglobals.h"

namespace VorUravGlobals {

namespace {
VorUravEngine *s_engine = nullptr;
}

VorUravEngine *VorUrav()
{
    return s_engine;
}

void setVorUrav(VorUravEngine *engine)
{
    s_engine = engine;
}

} // namespace VorUravGlobals

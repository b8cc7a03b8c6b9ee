#pragma once

class VorUravEngine;

// Holds the program's one help engine.
namespace VorUravGlobals {
VorUravEngine *VorUrav();
void setVorUrav(VorUravEngine *engine);
}

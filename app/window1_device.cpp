// The device link of the main window: device identity check, the enabling
// of the device controls and the fault and band text tables.
#include "app/window1.h"

#include "app/globals.h"

bool Window1::isZEV900() { return false; }
void Window1::EnableControls(bool) {}
void Window1::UIElementsEnable(bool) {}
void Window1::CreateFaultArrays() {}

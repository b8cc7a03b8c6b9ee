#include "device/radiostate.h"

#include "app/globals.h"

namespace RadioState {

bool SenseStatus(int)
{
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuVersion = 0;
    Globals::m_strMcuVersion = QStringLiteral("---");
    return false;
}

bool ReadFirmWareVersions()
{
    return false;
}

bool Refresh(int)
{
    return SenseStatus(1) && ReadFirmWareVersions();
}

} // namespace RadioState

#pragma once

#include <QString>

// Carries the chosen firmware file from the "Firmware" page to the loader.
namespace VersionedFilename {

// The name, without folder, of the firmware file to load from
// Globals::m_FolderPath; "-" when the firmware folder holds none. Empty at
// program start. Written by the firmware folder scan, read by the loader.
extern QString m_mstrPath;

} // namespace VersionedFilename

#pragma once

// Finds the device's line speed and state (main firmware, boot loader or
// not answering) and reads its firmware version and serial number into
// Globals.
namespace RadioState {

// Probes the line speeds; true when the device answered at one of them.
bool SenseStatus(int passes = 1);
// Reads the firmware version (main firmware only) and the serial number.
bool ReadFirmWareVersions();
// Senses in up to 1 + retries attempts; true when an attempt found the
// main firmware and read its version and serial number.
bool Refresh(int retries);

} // namespace RadioState

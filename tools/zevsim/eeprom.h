#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device's 1 KB EEPROM: four pages of 256 bytes, addressed here as one
// range 0x000..0x3FF (page * 256 + address). Page 0 holds the configuration
// (0x00..0xDF, the power-on banner at 0x50..0x57), the serial number at
// 0xE0/0xE1 (low byte first) and the fault-ring index at 0xFE; pages 1..3
// hold the fault ring, 128 entries of 6 bytes.
class Eeprom
{
public:
    static constexpr int size = 1024;
    static constexpr int serialAddress = 0xE0;
    static constexpr int bannerAddress = 0x50;
    static constexpr int ringIndexAddress = 0xFE;

    // Fresh contents: configuration byte N = N, banner "ZEV900  ", serial
    // 12345, ring index 0 and every fault slot empty (0xFF).
    Eeprom();

    // A file must hold exactly 1024 bytes.
    bool load(const std::string &path, std::string &error);
    // Written to a temporary file and renamed into place.
    bool save(const std::string &path, std::string &error) const;

    std::uint8_t at(int address) const { return m_bytes[static_cast<std::size_t>(address)]; }
    void set(int address, std::uint8_t value) { m_bytes[static_cast<std::size_t>(address)] = value; }
    void setSerial(int serial);

private:
    std::vector<std::uint8_t> m_bytes;
};

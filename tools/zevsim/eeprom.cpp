/*
 * Keeps the simulated 1 KB EEPROM as one flat byte vector, builds the fresh contents and swaps
 * them whole with a file on load and save.
 */
#include "eeprom.h"

#include "filewriter.h"

#include <fstream>
#include <iterator>

Eeprom::Eeprom()
    : m_bytes(size, 0xFF)
{
    // Each configuration byte 0x00..0xDF holds its own address, so a read shows where its bytes
    // came from.
    for (int address = 0; address < 0xE0; ++address)
        set(address, static_cast<std::uint8_t>(address));
    // The eight banner characters overwrite configuration bytes 0x50..0x57.
    const std::string banner = "ZEV900  ";
    for (std::size_t i = 0; i < banner.size(); ++i)
        set(bannerAddress + static_cast<int>(i), static_cast<std::uint8_t>(banner[i]));
    // 12345 is 0x3039: 0x39 goes to 0xE0, 0x30 to 0xE1.
    setSerial(12345);
    set(ringIndexAddress, 0);
}

// Only the low 16 bits are kept.
void Eeprom::setSerial(int serial)
{
    set(serialAddress, static_cast<std::uint8_t>(serial & 0xFF));
    set(serialAddress + 1, static_cast<std::uint8_t>((serial >> 8) & 0xFF));
}

bool Eeprom::load(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open EEPROM file " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file of the wrong size is refused and the current contents stay as they were.
    if (bytes.size() != static_cast<std::size_t>(size)) {
        error = "EEPROM file " + path + " holds " + std::to_string(bytes.size()) + " bytes, not 1024";
        return false;
    }
    m_bytes = bytes;
    return true;
}

bool Eeprom::save(const std::string &path, std::string &error) const
{
    return writeFileAtomically(path, m_bytes, error);
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The flash memory the boot loader programs: 128 KB, addresses
// 0x00000..0x1FFFF, erased (0xFF) at start.
class FlashImage
{
public:
    static constexpr std::uint32_t size = 0x20000;
    // The boot loader keeps itself below this address and refuses blocks there.
    static constexpr std::uint32_t firstWritable = 0x800;

    FlashImage();

    // True when [address, address + count) lies in the writable range.
    static bool isWritable(std::uint32_t address, std::size_t count);
    void store(std::uint32_t address, const std::uint8_t *data, std::size_t count);

    // The whole 128 KB as a binary file, byte N = address N.
    bool save(const std::string &path, std::string &error) const;

private:
    std::vector<std::uint8_t> m_bytes;
};

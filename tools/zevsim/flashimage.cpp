/*
 * Holds the 128 KB flash as one byte vector that boot-loader frames are copied into.
 */
#include "flashimage.h"

#include "filewriter.h"

FlashImage::FlashImage()
    : m_bytes(size, 0xFF)
{
}

bool FlashImage::isWritable(std::uint32_t address, std::size_t count)
{
    // 0x1FFC0 with 64 bytes ends exactly at 0x20000 and is accepted.
    return address >= firstWritable && address + count <= size;
}

void FlashImage::store(std::uint32_t address, const std::uint8_t *data, std::size_t count)
{
    // No range check here: the range must be one isWritable accepted.
    for (std::size_t i = 0; i < count; ++i)
        m_bytes[address + i] = data[i];
}

bool FlashImage::save(const std::string &path, std::string &error) const
{
    return writeFileAtomically(path, m_bytes, error);
}

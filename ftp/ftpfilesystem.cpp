#include "ftp/ftpfilesystem.h"

#include <cstdint>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

// Types linux/magic.h does not name.
constexpr std::uint32_t kNtfsMagic = 0x5346544e;
constexpr std::uint32_t kNtfs3Magic = 0x7366746e;
constexpr std::uint32_t kJfsMagic = 0x3153464a;
constexpr std::uint32_t kHfsMagic = 0x4244;
constexpr std::uint32_t kHfsPlusMagic = 0x482b;
constexpr std::uint32_t kZfsMagic = 0x2fc12fc1;
constexpr std::uint32_t kBcachefsMagic = 0xca451a4e;

struct LocalType
{
    std::uint32_t type;
    bool flushesBesideWrites;
};

// The file systems of a disk or of memory of this computer: nothing but its
// own kernel takes a lock there. ext2/3/4 share one type. An overlay is
// local as long as its layers are, which is how a desktop meets one (a
// container's root). NFS, SMB/CIFS, FUSE (sshfs, and ntfs-3g and exFAT
// behind FUSE too), 9p and everything not listed here are not local.
//
// ext2/3/4 and XFS flush a file without holding the lock its writes take,
// so a download writes on while the flush runs. The others hold it across
// the flush (btrfs waits for the data there), and a network or FUSE file
// system can stall a flush without end.
constexpr LocalType kLocalTypes[] = {
    {EXT4_SUPER_MAGIC, true},
    {XFS_SUPER_MAGIC, true},
    {BTRFS_SUPER_MAGIC, false},
    {TMPFS_MAGIC, false},
    {RAMFS_MAGIC, false},
    {MSDOS_SUPER_MAGIC, false},
    {EXFAT_SUPER_MAGIC, false},
    {kNtfsMagic, false},
    {kNtfs3Magic, false},
    {F2FS_SUPER_MAGIC, false},
    {OVERLAYFS_SUPER_MAGIC, false},
    {kJfsMagic, false},
    {REISERFS_SUPER_MAGIC, false},
    {NILFS_SUPER_MAGIC, false},
    {kHfsMagic, false},
    {kHfsPlusMagic, false},
    {UDF_SUPER_MAGIC, false},
    {kZfsMagic, false},
    {kBcachefsMagic, false},
};

// The entry for the file system of descriptor; null when it is not local
// or cannot be told.
const LocalType *localType(int descriptor)
{
    struct statfs status;
    if (::fstatfs(descriptor, &status) != 0)
        return nullptr;
    // The type is 32 bits wide, whatever the width of f_type.
    const auto type = std::uint32_t(status.f_type);
    for (const LocalType &known : kLocalTypes) {
        if (known.type == type)
            return &known;
    }
    return nullptr;
}

} // namespace

namespace FTPFileSystem {

bool isLocal(int descriptor)
{
    return localType(descriptor) != nullptr;
}

bool flushesBesideWrites(int descriptor)
{
    const LocalType *type = localType(descriptor);
    return type && type->flushesBesideWrites;
}

} // namespace FTPFileSystem

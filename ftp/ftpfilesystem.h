#pragma once

// What the FTP library's local files need to know of the file system that
// holds them, told by the type fstatfs gives for an open descriptor. A type
// it does not know counts as neither local nor quick to flush, the careful
// answer to both questions.
namespace FTPFileSystem {

// True where every lock on the file system is seen by this computer: a
// file system of a disk or of memory attached here. False for network and
// user-space (FUSE) file systems, where another computer, or a process
// behind FUSE, may hold a lock that this one does not see.
bool isLocal(int descriptor);

// True where a file's flush does not hold up the writes to it meanwhile,
// so that a download can flush in the background and write on.
bool flushesBesideWrites(int descriptor);

} // namespace FTPFileSystem

#pragma once

#include <QByteArray>
#include <QString>

// Every file the program writes is written whole to a temporary file beside
// it and renamed into place only when every byte reached the disk, so a
// failure (full disk, lost permission, a write-back the disk refused)
// leaves the previous file untouched.
namespace AtomicFile {

// The system's text for an error number ("No space left on device"), the
// reason the functions below give; for the other places that write files.
QString systemReason(int error);

// Returns false with a reason when the file could not be written. The
// folder is flushed after the rename, so that the new name is on the disk
// as well; a failure there is reported too, with the new file in place.
bool write(const QString &path, const QByteArray &contents, QString *errorText);

// True when a new file may be renamed over path: nothing is there, or a
// link (replaced itself, never written through), or a file the user may
// write. A file the user may not write is not replaced, as a copy by hand
// would refuse it, although the folder's permission alone lets a rename
// through; false with the system's reason ("Permission denied") then.
bool mayReplace(const QString &path, QString *errorText);

// Flushes the folder that holds path, after a rename into it: false with
// the system's reason when the disk did not keep the folder.
bool flushFolderOf(const QString &path, QString *errorText);
// The same for the folder itself, after renames into it; its path as the
// system takes it (QFile::encodeName), so that a name that is not valid
// in the locale's encoding is flushed too.
bool flushFolder(const QByteArray &folder, QString *errorText);

// Makes the data of the file at path durable: for a file written by
// someone else (curl, an archive reader) before it is renamed into place.
// Returns false with the system's reason ("No space left on device",
// "Input/output error") when the disk did not keep it.
bool flush(const QString &path, QString *errorText);

// Makes the data of the open file fd durable, for a file this program
// writes through a descriptor of its own before it renames it into place.
// Returns false with the system's reason when the disk did not keep it: a
// write-back error is reported once, to whoever asks first, so this result
// is the only word of it.
bool flushDescriptor(int fd, QString *errorText);

} // namespace AtomicFile

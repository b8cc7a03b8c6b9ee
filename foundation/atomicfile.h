#pragma once

#include <QByteArray>
#include <QString>

// Every file the program writes is written whole to a temporary file beside
// it and renamed into place only when every byte reached the disk, so a
// failure (full disk, lost permission) leaves the previous file untouched.
namespace AtomicFile {

// Returns false with a reason when the file could not be written.
bool write(const QString &path, const QByteArray &contents, QString *errorText);

} // namespace AtomicFile

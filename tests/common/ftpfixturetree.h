#pragma once

#include <QByteArray>
#include <QString>

// The folder tree the FTP tests serve. Below the root:
//   pub/                       the accounts may only read here
//     release notes.txt        a name with a blank
//     empty.bin                0 bytes
//     data70001.bin            70,001 bytes of a fixed pattern
//     data-link                a symbolic link to data70001.bin
//     nested/inner/deep.txt
//     nested/empty folder/
//   incoming/                  writable
namespace FtpFixtureTree {

// Makes the tree below root; false with a reason when it could not.
bool create(const QString &root, QString *errorText = nullptr);

// The folder the accounts may only read, relative to the root.
QString readOnlyFolder();
// The fixed pattern of data70001.bin (and of any other length).
QByteArray pattern(qsizetype size);
QByteArray releaseNotes();
QByteArray deepText();

} // namespace FtpFixtureTree

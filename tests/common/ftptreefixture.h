#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Folder trees for the recursive FTP operations, made at run time, and a
// way to compare two trees entry by entry.
namespace FtpTreeFixture {

// Makes the folder name inside parent with, below it:
//   A.txt, a.txt              names that differ only in letter case
//   release notes.txt         a name with a blank
//   two  blanks.txt           a name with two blanks in a row
//   .hidden                   a hidden file
//   empty.bin                 0 bytes
//   data.bin                  70,001 bytes of a fixed pattern
//   Case/x.txt, case/x.txt    folders that differ only in letter case
//   empty folder/
//   nested/inner/deep.txt, nested/inner/deeper/zero.txt (0 bytes)
//   loop -> .                 a symbolic link back to the folder itself
//   data-link -> data.bin     a symbolic link to a file
// False with *errorText when it could not.
bool create(const QString &parent, const QString &name, QString *errorText = nullptr);

// A tree of files spread over folders (a few nested, some empty files,
// sizes up to about 4 KB), with contents fixed by the numbers.
bool createLarge(const QString &folder, int files, int folders, QString *errorText = nullptr);

// Every entry below folder by its path relative to it: a file's contents,
// "<folder>" for a folder, "<link> target" for a symbolic link (never
// followed). Temporary files left by a transfer show like any other file.
QMap<QString, QByteArray> snapshot(const QString &folder);

// A snapshot without its symbolic links: what a copy of the tree holds.
QMap<QString, QByteArray> withoutLinks(QMap<QString, QByteArray> entries);

// The first difference between two snapshots, for a failure message; ""
// when they are equal.
QString difference(const QMap<QString, QByteArray> &expected, const QMap<QString, QByteArray> &actual);

} // namespace FtpTreeFixture

#pragma once

#include <QByteArray>
#include <QString>

// How large a help file may be. Whatever the help reads whole (a page for
// the view or the search) or unpacks from its archive is held to these
// bounds, so that a damaged or hostile file (an archive member that claims
// 4 GiB, a page that never ends) costs a refusal, not the memory or the
// disk.
namespace HelpLimits {

// A page, the contents and index files, or any other text: 4 MiB. The
// shipped pages are a few kilobytes each; a thousand times the largest of
// them is still a long book, and the view lays out a page whole, so a
// larger page would be of no use on screen.
constexpr qint64 kPageBytes = qint64(4) << 20;

// A picture, movie or sound: 64 MiB, enough for an uncompressed 24-bit
// picture of 4096 by 4096 pixels or a few minutes of CD sound; the help's
// own pictures are under 2 KB.
constexpr qint64 kPictureBytes = qint64(64) << 20;

// The bound for a help file by its name: kPictureBytes for the view's
// pictures, movies and sounds and the window's .bmp pictures, kPageBytes
// for everything else.
qint64 maxBytes(const QString &fileName);

// Reads a plain file of at most maxBytes bytes whole. False, with the
// system's reason when errorText is given, when the file cannot be read
// or is larger (which is found before reading it).
bool readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *errorText = nullptr);

} // namespace HelpLimits

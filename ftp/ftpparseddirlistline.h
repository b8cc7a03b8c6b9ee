#pragma once

#include <QString>
#include <QtGlobal>

// One line of a LIST reply, read. Servers answer LIST in the layout of their
// own system; two are read here:
//
//   Unix       drwxr-xr-x  2 ftp ftp   4096 Jan  5 12:00 pub
//   Microsoft  01-05-21  12:00PM       <DIR>          pub
//
// The reader keeps no state: each line is read on its own. It never fails
// and never reads past the line; a line it cannot read gives the empty
// record, whose Layout tells "not a listing entry at all" (a "total" line,
// a blank line, a server's remark) from "an entry that could not be read".
class FTPParsedDirListLineClass
{
public:
    enum class ListingLayout {
        None,       // no entry: blank, "total 24", a remark; callers skip it
        Unix,
        Microsoft,
        Unreadable, // looks like an entry of one of the layouts but is not whole
    };

    // The entry's name exactly as the server has it: blanks inside and at the
    // end kept, so that a later RETR or DELE names the same file. A link's
    // " -> target" is not part of it.
    QString Name;
    bool IsDir = false;
    bool IsFile = false;
    // A symbolic link (Unix "l", a Microsoft junction): neither a folder nor
    // a file, so that nothing walks into it or fetches through it.
    bool IsLink = false;
    // A device, pipe or socket ("c", "b", "p", "s"): a readable line that
    // names nothing a transfer can use.
    bool IsSpecial = false;
    // Bytes; a size too large for 64 bits stays at the largest value.
    qint64 Size = 0;
    // Unix: the time or the year as listed ("12:00", "2019"). Microsoft: the
    // time as listed ("12:00PM", "12:00 PM").
    QString ModTime;
    // Unix: month and day ("Jan 5"). Microsoft: the date as listed.
    QString ModDate;
    // Unix: the nine permission letters after the type letter.
    QString Permissions;
    ListingLayout Layout = ListingLayout::None;

    // Reads one line, without its line end.
    static FTPParsedDirListLineClass ParseDirListLine(const QString &line);

    bool operator==(const FTPParsedDirListLineClass &other) const;
    bool operator!=(const FTPParsedDirListLineClass &other) const { return !(*this == other); }
};

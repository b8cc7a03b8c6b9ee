#pragma once

#include <QString>

// Checks and joins for the names and paths that FTP operations send to a
// server or use on the local disk. Names come from callers and from server
// listings; a listing is outside input, so every name is checked before it
// becomes part of a path, and every path is checked against the folder the
// operation was given before anything is written or deleted.
//
// Remote paths always use "/". Local paths are this system's paths ("/").
namespace FTPPaths {

// A name usable as one path component, here and on the server: not empty,
// not "." or "..", without "/", "\", NUL or another control character
// (U+0001 to U+001F, U+007F; a CR or LF would end the command it stands in).
// Characters from U+0080 on are allowed, so that UTF-8 names read as
// Latin-1 pass. On refusal *why (when given) says what is wrong.
bool CheckName(const QString &name, QString *why = nullptr);

// The system's text for an error number ("No space left on device"), as
// the messages about local files give it.
QString SystemError(int error);

// The name quoted for a message, with control characters shown as \xHH so
// that a hostile name cannot break the log line it is reported in.
QString PrintableName(const QString &name);

// folder + "/" + name with exactly one "/" between them; folder "/" gives
// "/name". An empty folder gives the name alone.
QString JoinPath(const QString &folder, const QString &name);

// True when path is top itself or lies below it, compared component by
// component: "/pub/ab" is not under "/pub/a". Both must be absolute; a path
// holding a "." or ".." component is never under anything. Repeated "/" are
// read as one.
bool IsRemotePathUnder(const QString &top, const QString &path);

// Why a recursive delete may not start from top, or "" when it may: the
// path must be absolute and name a folder below the root ("", "/", "//",
// "/pub/.." and relative paths are refused), without control characters.
QString DeleteTopProblem(const QString &top);

enum class Access {
    Write, // the file may be made or replaced; it is never reached through a link,
           // and one the user may not write is not replaced
    Read,  // the file must exist, be a plain file and lie inside the folder
};

// The local path for a file named name inside the folder localFolder, or ""
// with *errorText set. The folder is taken by its canonical path, so that the
// check below holds whatever links lead to it; the name must pass CheckName,
// so the path is a direct child of the folder. For Write, an existing link or
// folder of that name is refused (a download must not write through a link
// to a file elsewhere), and so is an existing file the user may not write;
// for Read, the file's canonical path must lie inside the folder and name a
// plain file.
QString LocalPathForName(const QString &localFolder, const QString &name, Access access, QString *errorText);

// Makes (or takes, when it is already there) the folder name inside
// parentFolder and returns its path, or "" with *errorText set. An existing
// link of that name is refused, so that a download never creates folders
// or files through a link.
QString MakeLocalFolder(const QString &parentFolder, const QString &name, QString *errorText);

// True when path's canonical path is root's canonical path or lies below it.
// A path that does not exist is judged by its nearest existing folder.
bool IsLocalPathInside(const QString &root, const QString &path);

// Deletes the file name inside localFolder. A link is removed itself, never
// its target; a folder is refused. A name with no entry is no error (there
// is nothing to delete). Returns false with *errorText when the name is
// unusable or the deletion failed.
bool DeleteLocalFile(const QString &localFolder, const QString &name, QString *errorText);
// The same for a full path.
bool DeleteLocalFile(const QString &path, QString *errorText);

// Path splitting of the tree walks, on "/":
// The folder part of path up to and including its last "/"; "" without one.
QString GetDirFromPath(const QString &path);
// The text after the last "/"; the whole path without one.
QString GetFileFromPath(const QString &path);
// The folder holding the last component of a folder path, with its closing
// "/" ("/home/u/dl/sub/" and "/home/u/dl/sub" both give "/home/u/dl/");
// "" when there is no such folder part ("/", "a/", "abc", "").
QString UpOneLocalDirectory(const QString &path);

} // namespace FTPPaths

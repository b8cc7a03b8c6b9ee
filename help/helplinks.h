#pragma once

#include <QString>

// How the help viewer sorts files and links. Pure functions of the text,
// so the rules can be tested apart from the window.
namespace HelpLinks {

// What a help file is, by its name. The tests match anywhere in the name
// and ignore letter case (so "notes.txt.png" is a text page, decided
// first); page names and links in shipped help rely on that.
enum class FileKind { Text, Picture, Movie, Sound, Html, Unknown };
FileKind kindOf(const QString &fileName);

// What a link or status text is: an outside link ("http://", "https://"
// or "ftp://" anywhere, or "mailto:" at the start; letter case ignored),
// a script link ("UHScript:" anywhere), or anything else (a local page,
// picture or anchor).
enum class LinkClass { Outside, Script, Local };
LinkClass classify(const QString &url);

// The script a "UHScript:" link carries: the text after the first
// "UHScript:" up to a second one, with "%20" made a blank, "%26" an "&"
// and each apostrophe a double quotation mark, in that order. The text
// is only ever handed to the script hook, never run.
QString scriptText(const QString &url);

// The local file a document address names: the path of a file URL with
// its escapes decoded and without fragment or query ("file:///a/b%20c.htm#x"
// gives "/a/b c.htm"); a plain path is taken as it stands. Empty when the
// address names no local file.
QString localFile(const QString &url);

} // namespace HelpLinks

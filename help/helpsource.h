#pragma once

#include <QString>

// What a `source` attribute of the contents or index file, or a search hit,
// names, and where a page source lies on disk.
//
// A source is tested in this order: an anchor ("#..."), an address (holds
// "://" or begins with "mailto:", and holds no blank), a script call (holds
// "UHScript:"), otherwise a "/"-separated path below the help folder in which
// "%20" stands for a blank and "%26" for "&". Every test ignores letter case.
//
// Paths resolve strictly inside the help folder: a contents file that says
// "../../etc/passwd" names no file at all. Two spellings of the same page
// ("two%20words.htm" and the file "two words.htm" reached by a link) are
// compared as cleaned absolute paths, never as the texts they were written as.
namespace HelpSource {

enum class Kind { Anchor, Address, Script, Path };

Kind kind(const QString &source);

// The text after the first "UHScript:" up to a second one (or the end), with
// "%20" read as a blank, "%26" as "&" and "'" as a double quote: what the
// engine's script hook receives.
QString scriptText(const QString &source);

// "%20" to a blank, then "%26" to "&"; nothing else is decoded.
QString decodePath(const QString &source);

// The cleaned absolute path that a Path source names below helpFolder, or an
// empty text when the source is of another kind or its path leaves the
// folder. The file need not exist.
QString resolve(const QString &helpFolder, const QString &source);

// The cleaned absolute form every comparison of page paths uses.
QString cleanAbsolute(const QString &path);

} // namespace HelpSource

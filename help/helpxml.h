#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

// The one reader of the help folder's two XML files ("uhtoc.xml" and
// "uhindex.xml"). It parses a file into a document and, when the file cannot
// be used, gives the text the user is shown for that file; callers report
// that text once, when the help window is prepared.
namespace HelpXml {

enum class File { Contents, Index };

enum class Error {
    None,
    Missing,       // no such file, not a plain file, or unreadable
    NotWellFormed, // the XML parser refused it (also an empty file)
};

struct Result
{
    QDomDocument document;
    Error error = Error::None;
    QString errorString; // the user's text; empty when error is None
    QString parserMessage; // the parser's own words, line and column, for tests and traces
    bool ok() const { return error == Error::None; }
};

// Reads helpFolder/<the file's name>.
Result read(const QString &helpFolder, File file);

// "uhtoc.xml" or "uhindex.xml".
QString fileName(File file);

// The user's text for an error of one file.
QString errorText(File file, Error error);

// True when node is an element named name, letter case ignored (the lists
// take "Chapter" or "PAGE" as readily as "chapter" and "page").
bool isElementNamed(const QDomNode &node, QLatin1String name);

} // namespace HelpXml

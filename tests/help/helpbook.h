#pragma once

#include <QByteArray>
#include <QString>

// A small help book written into a temporary folder for the help tests:
// nested chapters, a page listed in two chapters, a page whose path holds an
// apostrophe, one whose source spells its blank "%20", and sources of every
// kind.
namespace HelpBook {

// Writes contents to folder/relativePath, making the folders on the way.
void writeFile(const QString &folder, const QString &relativePath, const QByteArray &contents);

// A page with a title and body text, and some markup around the text.
QByteArray page(const QString &title, const QString &body);

// Writes the book's uhtoc.xml, uhindex.xml and pages into folder.
void write(const QString &folder);

// Writes the book into root/Help, and a page root/outside.htm that the
// source "../outside.htm" would reach; returns the help folder.
QString writeBesideOutsidePage(const QString &root);

// The book's uhtoc.xml.
QByteArray contentsXml();

} // namespace HelpBook

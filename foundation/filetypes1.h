#pragma once

#include <QString>
#include <QStringList>

// A kind of document the program writes and reads. The type and creator
// codes are kept for completeness; the desktop knows files by extension.
struct FileType
{
    QString name;
    QString extensions; // ".ZEVConfig"
    QString macType;
    QString macCreator;
    QString mimeType;
    QString conformsTo;
    bool imported = false;
};

// The program's two kinds of document, each in two variants.
namespace FileTypes1 {

void _Initialize();
const FileType &ZEVConfigFile();
const FileType &ZEVFaultTableFile();
// The four type names, each followed by ";", for the restore's open dialog.
QString All();
// All four types in their order.
QList<FileType> types();

// A file dialog filter for a list of type names separated by ";" (or one
// type's name): one entry per distinct extension, e.g.
// "ZEV Configuration File (*.ZEVConfig)".
QString dialogFilter(const QString &typeNames);

} // namespace FileTypes1

/*
 * Keeps the program's four document types in one list that each accessor fills on first use
 * through _Initialize, and builds file dialog filters from their names. ZEVConfigFile and
 * ZEVFaultTableFile pick entries by position, so they depend on the order _Initialize lists them
 * in.
 */
#include "foundation/filetypes1.h"

namespace FileTypes1 {

namespace {

QList<FileType> &table()
{
    // A function-local static, built on the first call, so every accessor reads the same list.
    static QList<FileType> types;
    return types;
}

FileType makeType(const QString &name, const QString &extensions, const QString &macType, const QString &creator)
{
    // mimeType and conformsTo stay empty, and imported is true for every entry made here.
    FileType type;
    type.name = name;
    type.extensions = extensions;
    type.macType = macType;
    type.macCreator = creator;
    type.imported = true;
    return type;
}

} // namespace

void _Initialize()
{
    // Positions 0 and 2 are read by ZEVConfigFile and ZEVFaultTableFile; each Windows variant
    // repeats the extension of the entry before it.
    table() = {
        makeType(QStringLiteral("ZEV Configuration File"), QStringLiteral(".ZEVConfig"), QStringLiteral("ttxt"), QStringLiteral("ZEU1")),
        makeType(QStringLiteral("Windows ZEV Config File"), QStringLiteral(".ZEVConfig"), QStringLiteral("????"), QStringLiteral("ZEU1")),
        makeType(QStringLiteral("ZEV Fault Table File"), QStringLiteral(".ZEVFaultTable"), QStringLiteral("ttxt"), QStringLiteral("ZEU1")),
        makeType(QStringLiteral("Windows ZEV Fault Table File"), QStringLiteral(".ZEVFaultTable"), QStringLiteral("????"), QStringLiteral("????")),
    };
}

QList<FileType> types()
{
    if (table().isEmpty())
        _Initialize();
    return table();
}

const FileType &ZEVConfigFile()
{
    if (table().isEmpty())
        _Initialize();
    return table().at(0);
}

const FileType &ZEVFaultTableFile()
{
    if (table().isEmpty())
        _Initialize();
    return table().at(2);
}

QString All()
{
    // Fixed text, not built from the table: dialogFilter finds a type only when these names match
    // those in _Initialize.
    return QStringLiteral("ZEV Configuration File;Windows ZEV Config File;ZEV Fault Table File;Windows ZEV Fault Table File;");
}

QString dialogFilter(const QString &typeNames)
{
    QStringList entries;
    QStringList seenExtensions;
    const QList<FileType> all = types();
    // With All(), the two ".ZEVConfig" types give one entry and the two ".ZEVFaultTable" types
    // another: "ZEV Configuration File (*.ZEVConfig);;ZEV Fault Table File (*.ZEVFaultTable)".
    for (const QString &name : typeNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const FileType &type : all) {
            // The first name given for an extension wins; later names with the same extension are
            // skipped.
            if (type.name != name || seenExtensions.contains(type.extensions))
                continue;
            seenExtensions.append(type.extensions);
            entries.append(QStringLiteral("%1 (*%2)").arg(type.name, type.extensions));
        }
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace FileTypes1

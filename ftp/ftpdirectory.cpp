#include "ftp/ftpdirectory.h"

#include "ftp/ftpparseddirlistline.h"
#include "ftp/ftppaths.h"

#include <QSet>

#include <algorithm>

namespace {

using ListingLayout = FTPParsedDirListLineClass::ListingLayout;

bool isSkippedLine(const QString &line)
{
    // The block total some servers put first ("total 24").
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (!trimmed.startsWith(QLatin1String("total "), Qt::CaseInsensitive))
        return false;
    bool number = false;
    trimmed.mid(6).trimmed().toLongLong(&number);
    return number;
}

// Lines as the server sent them: CR LF, CR and LF all end a line. One
// pass, as a listing can be many megabytes long.
QStringList splitLines(const QString &listing)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = listing.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = listing.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(listing.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && listing.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(listing.mid(start));
    return lines;
}

} // namespace

FTPDirectoryClass::FTPDirectoryClass(const QString &name, const QString &parent)
    : Name(name)
    , ParentDirectory(parent)
{
}

void FTPDirectoryClass::AddFile(const QString &name)
{
    Files.append(name);
}

void FTPDirectoryClass::DeleteFile(const QString &name)
{
    const qsizetype index = Files.indexOf(name);
    if (index >= 0)
        Files.removeAt(index);
}

QString FTPDirectoryClass::GetNextFileName() const
{
    return Files.isEmpty() ? QString() : Files.last();
}

QString FTPDirectoryClass::TakeNextFileName()
{
    return Files.isEmpty() ? QString() : Files.takeLast();
}

qsizetype FTPDirectoryClass::GetFileCount() const
{
    return Files.size() - 1;
}

void FTPDirectoryClass::AddSubDirectory(const QString &path)
{
    SubDirectories.append(path);
    CurrentSubDirectory = SubDirectories.size() - 1;
}

qsizetype FTPDirectoryClass::GetSubDirectoryCount() const
{
    return SubDirectories.size() - 1;
}

QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (CurrentSubDirectory < 0 || SubDirectories.isEmpty())
        return QString();
    // The cursor is a public field; one left past the end starts at the last entry.
    CurrentSubDirectory = std::min(CurrentSubDirectory, SubDirectories.size() - 1);
    return SubDirectories.at(CurrentSubDirectory--);
}

QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    if (CurrentSubDirectory < 0 || SubDirectories.isEmpty())
        return QString();
    return SubDirectories.at(std::min(CurrentSubDirectory, SubDirectories.size() - 1));
}

void FTPDirectoryClass::DeleteSubDirectory(const QString &path)
{
    const qsizetype index = SubDirectories.indexOf(path);
    if (index >= 0)
        SubDirectories.removeAt(index);
}

void FTPDirectoryClass::AddLink(const QString &name)
{
    Links.append(name);
}

QString FTPDirectoryClass::TakeNextLinkName()
{
    return Links.isEmpty() ? QString() : Links.takeLast();
}

bool FTPDirectoryClass::operator==(const FTPDirectoryClass &other) const
{
    return Name == other.Name && ParentDirectory == other.ParentDirectory && Files == other.Files
        && SubDirectories == other.SubDirectories && Links == other.Links && Others == other.Others
        && CurrentSubDirectory == other.CurrentSubDirectory;
}

qsizetype FTPDirectoryClass::GetCurrentDirectoryIndex(const QList<FTPDirectoryClass> &dirList, const QString &name)
{
    for (qsizetype i = 0; i < dirList.size(); ++i) {
        if (dirList.at(i).Name == name)
            return i;
    }
    return -1;
}

bool FTPDirectoryClass::ParseDirectoryList(QList<FTPDirectoryClass> &dirList, qsizetype currentDirectoryIndex,
                                           const QString &currentWorkingDirectory, const QString &listing,
                                           QString *errorText)
{
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (currentDirectoryIndex < 0)
        return fail(QStringLiteral("No folder of the tree is named %1, so its directory list cannot be used.")
                        .arg(FTPPaths::PrintableName(currentWorkingDirectory)));
    if (currentDirectoryIndex >= dirList.size())
        return fail(QStringLiteral("The directory list of %1 is for folder %2 of the tree, which holds only %3.")
                        .arg(FTPPaths::PrintableName(currentWorkingDirectory))
                        .arg(currentDirectoryIndex + 1)
                        .arg(dirList.size()));
    if (!currentWorkingDirectory.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("The server's working directory %1 is not an absolute path.")
                        .arg(FTPPaths::PrintableName(currentWorkingDirectory)));

    // Everything is gathered into copies first and put in place only when
    // the whole listing has been read.
    FTPDirectoryClass current = dirList.at(currentDirectoryIndex);
    QList<FTPDirectoryClass> made;
    // An entry a server names twice is taken once: a walk that took it
    // twice would go back into a folder it has removed, or delete a file a
    // second time and fail there. That holds across kinds as well: a name
    // is one entry of the folder, taken as the kind the listing names it
    // first, and a walk that also took it as a file or a link would delete
    // or fetch the same path again. Names are kept as paths below the
    // working directory, as the subfolders are.
    QSet<QString> taken(current.SubDirectories.cbegin(), current.SubDirectories.cend());
    for (const QStringList *names : {&current.Files, &current.Links, &current.Others}) {
        for (const QString &name : *names)
            taken.insert(FTPPaths::JoinPath(currentWorkingDirectory, name));
    }
    bool anyEntry = false;
    bool anyRemark = false;
    const QStringList lines = splitLines(listing);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const FTPParsedDirListLineClass record = FTPParsedDirListLineClass::ParseDirListLine(line);
        if (record.Layout == ListingLayout::None) {
            if (!isSkippedLine(line))
                anyRemark = true;
            continue;
        }
        const bool knownKind = record.IsDir || record.IsFile || record.IsLink || record.IsSpecial;
        if (record.Layout == ListingLayout::Unreadable || !knownKind)
            return fail(QStringLiteral("Line %1 of the directory list of %2 cannot be read: %3")
                            .arg(i + 1)
                            .arg(FTPPaths::PrintableName(currentWorkingDirectory), FTPPaths::PrintableName(line)));
        anyEntry = true;
        if (record.IsDir && (record.Name == QLatin1String(".") || record.Name == QLatin1String("..")))
            continue;
        QString why;
        if (!FTPPaths::CheckName(record.Name, &why))
            return fail(QStringLiteral("The directory list of %1 names an entry %2 that cannot be used (%3); "
                                       "nothing of it is used.")
                            .arg(FTPPaths::PrintableName(currentWorkingDirectory), FTPPaths::PrintableName(record.Name),
                                 why));
        const QString path = FTPPaths::JoinPath(currentWorkingDirectory, record.Name);
        if (taken.contains(path))
            continue;
        taken.insert(path);
        if (record.IsDir) {
            made.append(FTPDirectoryClass(path, current.Name));
            current.AddSubDirectory(path);
        } else if (record.IsFile) {
            current.AddFile(record.Name);
        } else if (record.IsLink) {
            current.AddLink(record.Name);
        } else {
            current.Others.append(record.Name);
        }
    }
    if (!anyEntry && anyRemark)
        return fail(QStringLiteral("The directory list of %1 is in a form this program cannot read.")
                        .arg(FTPPaths::PrintableName(currentWorkingDirectory)));

    dirList[currentDirectoryIndex] = current;
    dirList.append(made);
    return true;
}

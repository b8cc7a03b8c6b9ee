/*
 * Decides which file names in the local firmware folder and in a server listing are firmware,
 * reads their version digits and picks the newest version that can be shown. The local path takes
 * a folder's file names from fileNames, in platform order, and hands them to GetNewestVersion. The
 * server path splits a listing with listingNames and hands the names and the local digits to
 * newerServerFile, which returns a name only when its version is strictly above the local one.
 * Both keep the first of equal versions, and both accept only versions that isChoosableVersion
 * allows. The remaining functions find or create the default folder under the home folder.
 */
#include "firmware/firmwarefolder.h"

#include "foundation/basictext.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Used by isServerFirmwareName to refuse any name holding a character above 127 before the
// case-insensitive comparisons run.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return false;
    }
    return true;
}

} // namespace

bool FirmwareFolder::isLocalFirmwareName(const QString &prefix, const QString &name)
{
    // A name can pass with nothing between the prefix and the extension; versionDigits then
    // returns an empty string.
    return name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0
        && name.right(4).compare(extension(), Qt::CaseInsensitive) == 0;
}

QString FirmwareFolder::versionDigits(const QString &prefix, const QString &name)
{
    // Example: a 16-character name with an 8-character prefix leaves 16 - 8 - 4 = 4 digit
    // characters.
    const int length = name.size() - prefix.size() - 4;
    return length > 0 ? name.mid(prefix.size(), length) : QString();
}

bool FirmwareFolder::isChoosableVersion(const QString &digits)
{
    // Example: 134 passes, while 9999.5, zero and negative values are refused.
    const double value = BasicText::Val(digits);
    // 99.995 and above would be rounded to 100.00 by the display.
    return std::isfinite(value) && value > 0 && value < 9999.5;
}

QString FirmwareFolder::GetNewestVersion(const QString &prefix, const QStringList &names, int &index)
{
    QString best;
    // index is written only when a name wins, so the caller's value stays as it was when no name
    // matches.
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (!isLocalFirmwareName(prefix, name))
            continue;
        const QString version = versionDigits(prefix, name);
        if (!isChoosableVersion(version))
            continue;
        // Strictly greater: among equal versions the first listed stays.
        if (BasicText::Val(version) > BasicText::Val(best)) {
            best = version;
            index = i;
        }
    }
    return best;
}

QString FirmwareFolder::displayVersion(const QString &digits)
{
    return BasicText::Format(BasicText::Val(digits), QStringLiteral("00\\.00"));
}

bool FirmwareFolder::isNewerAvailable(const QString &installedText, const QString &availableText)
{
    // The labels shown when no version is known are caught by text, so they never reach the
    // numeric comparison.
    if (installedText.compare(QStringLiteral("N/A"), Qt::CaseInsensitive) == 0
        || installedText.compare(QStringLiteral("---"), Qt::CaseInsensitive) == 0)
        return false;
    return BasicText::Val(installedText) < BasicText::Val(availableText);
}

bool FirmwareFolder::isServerFirmwareName(const QString &name, const QString &prefix, const QString &ext)
{
    // Letter case is ignored for ASCII letters only: no other character
    // may stand in for one of the name's letters.
    if (!isAscii(name) || name.size() <= prefix.size() + ext.size())
        return false;
    if (name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0
        || name.right(ext.size()).compare(ext, Qt::CaseInsensitive) != 0)
        return false;
    // The length check above leaves at least one character here, and the loop requires each one to
    // be an ASCII digit.
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - ext.size());
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool FirmwareFolder::isFetchableServerName(const QString &name, const QString &prefix, const QString &ext)
{
    // The same middle slice as in isServerFirmwareName, now checked for a value the display can
    // show.
    return isServerFirmwareName(name, prefix, ext)
        && isChoosableVersion(name.mid(prefix.size(), name.size() - prefix.size() - ext.size()));
}

QStringList FirmwareFolder::listingNames(const QByteArray &listing)
{
    QStringList names;
    // A listing with CR LF line ends leaves a CR on each piece, which trimmed removes along with
    // surrounding blanks.
    const QList<QByteArray> lines = listing.split('\n');
    for (const QByteArray &line : lines) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString FirmwareFolder::newerServerFile(const QStringList &names, const QString &prefix, const QString &ext,
                                        const QString &localDigits)
{
    QString best;
    int bestIndex = -1;
    for (int i = 0; i < names.size(); ++i) {
        // Trimmed here and again in the return, so the name that is checked is the name handed
        // back.
        const QString name = names.at(i).trimmed();
        if (!isFetchableServerName(name, prefix, ext))
            continue;
        const QString version = name.mid(prefix.size(), name.size() - prefix.size() - ext.size());
        if (BasicText::Val(version) > BasicText::Val(best)) {
            best = version;
            bestIndex = i;
        }
    }
    // Strictly greater: a server version equal to the local one is not offered.
    if (bestIndex < 0 || !(BasicText::Val(best) > BasicText::Val(localDigits)))
        return QString();
    return names.at(bestIndex).trimmed();
}

QString FirmwareFolder::defaultFolderPath()
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QFileInfo(home).isDir())
        return QString();
    return QDir(home).filePath(QStringLiteral("Quorvane/ZEV_Firmware")) + QLatin1Char('/');
}

bool FirmwareFolder::makeDefaultFolder(QString *path, QString *errorText)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        if (errorText)
            *errorText = QStringLiteral("There is no home folder.");
        return false;
    }
    const QString base = QDir(home).filePath(QStringLiteral("Quorvane"));
    const QString firmware = QDir(base).filePath(QStringLiteral("ZEV_Firmware"));
    // Parent first: QDir::mkdir makes one level only, so the firmware folder can be made only once
    // its parent exists.
    for (const QString &level : {base, firmware}) {
        if (QFileInfo(level).isDir())
            continue;
        // A level that exists as a regular file is not a folder, so mkdir fails on it and the
        // message names its path.
        if (!QDir().mkdir(level) || !QFileInfo(level).isDir()) {
            if (errorText)
                *errorText = QStringLiteral("The folder %1 could not be created.").arg(level);
            return false;
        }
    }
    // path is written only on success and gets a trailing '/', as defaultFolderPath does.
    if (path)
        *path = firmware + QLatin1Char('/');
    return true;
}

bool FirmwareFolder::isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QStringList FirmwareFolder::fileNames(const QString &folderPath)
{
    // Hidden files count as files, and Unsorted keeps the platform's order, on which
    // GetNewestVersion's first-listed rule depends.
    return QDir(folderPath).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
}

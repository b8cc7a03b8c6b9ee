#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The local firmware folder and the naming rules of firmware files.
//
// A firmware file is named "ZEV900FP", the version digits, ".hex". The
// version's value is the number the digits start with, and it is shown as
// a whole number of at least four digits with a point before the last two
// (0134 and 134 both show as 01.34). Among equal versions the name listed
// first wins, so the order of a folder's entries (the platform's) matters.
//
// Two rules decide which names count. In the local folder a name counts
// when it starts with the prefix and ends with ".hex", letter case ignored
// (the user's own files keep working as they always did). A name offered
// by the server counts only when it is exactly the prefix, decimal digits
// and the extension: anything else in a listing is ignored, so a listing
// can never steer a download outside the firmware folder or into a name
// that means something to curl.
class FirmwareFolder
{
public:
    static QString prefix() { return QStringLiteral("ZEV900FP"); }
    static QString extension() { return QStringLiteral(".hex"); }
    static QString releaseNotesName() { return QStringLiteral("zevfwnotes.rtf"); }

    // ---- names ----
    // Local rule: the first characters equal prefix and the last four equal
    // ".hex", both without regard to letter case.
    static bool isLocalFirmwareName(const QString &prefix, const QString &name);
    // The characters between the prefix and the last four characters.
    static QString versionDigits(const QString &prefix, const QString &name);
    // True when the value of digits is above 0 and shows in "00.00" with
    // four digits at most (00.01 to 99.99). No other version is ever
    // chosen: a longer number could not be shown or compared with the
    // device's, and hundreds of digits would read as infinity and win.
    static bool isChoosableVersion(const QString &digits);
    // The version digits of the newest local firmware name in names whose
    // version is choosable (empty when there is none); index becomes that
    // name's position and is left alone when nothing matches.
    static QString GetNewestVersion(const QString &prefix, const QStringList &names, int &index);
    // digits as shown on the page: their value formatted "00\.00".
    static QString displayVersion(const QString &digits);
    // True when the installed label's version is known ("N/A" and "---" are
    // not) and lower than the available label's.
    static bool isNewerAvailable(const QString &installedText, const QString &availableText);

    // ---- server listing ----
    // Server rule: prefix, one or more digits 0-9, ext; letter case ignored.
    static bool isServerFirmwareName(const QString &name, const QString &prefix, const QString &ext);
    // A server name the program may fetch: the server rule with a
    // choosable version.
    static bool isFetchableServerName(const QString &name, const QString &prefix, const QString &ext);
    // The names of a name-only listing: split at line feeds, each trimmed
    // (a CR of CR LF line ends goes), empty lines dropped.
    static QStringList listingNames(const QByteArray &listing);
    // The trimmed name of the newest server firmware file with a choosable
    // version above localDigits' value; empty when there is none.
    static QString newerServerFile(const QStringList &names, const QString &prefix, const QString &ext,
                                   const QString &localDigits);

    // ---- folder ----
    // The default folder: "Quorvane/ZEV_Firmware" in the home folder, with
    // a trailing separator; empty when there is no home folder.
    static QString defaultFolderPath();
    // Creates the default folder where missing. Returns false with a
    // reason when there is no home folder or a level cannot be created.
    static bool makeDefaultFolder(QString *path, QString *errorText);
    // True when path names an existing folder.
    static bool isFolder(const QString &path);
    // The names of the regular files (and links to them) in a folder, in
    // the order the platform lists them; sub-folders are not files.
    static QStringList fileNames(const QString &folderPath);
};

#pragma once

#include <QList>
#include <QString>

#include <ctime>
#include <string>

// The names the FTP library gives its files and folders that are not yet
// meant to be seen: a download's file where the file system has no unnamed
// files (".ftpdownload-" and eight letters or digits), and the hidden folder
// where the program's firmware fetch keeps a file until it has been checked
// (".zevftp-" and six). A process that dies leaves them behind; each is
// locked (flock) while it is in use, so that whoever finds one unlocked
// knows it for a leftover and removes it (see sweep). None of them is ever
// sent to a server.
namespace FTPLeftovers {

// A new download file name; no Qt, so the worker may use it too.
std::string newDownloadName();
// The template for mkdtemp of the fetch's hidden folder.
QString heldFolderTemplate();

// True for a name of either kind.
bool isLeftoverName(const QString &name);

// Takes the lock that marks the file or folder open at descriptor as in
// use, for as long as the descriptor is open. False where the file system
// has no locks: a sweep then never removes it.
bool hold(int descriptor);

// A download's file that a sweep found unlocked and kept for its age only.
struct Kept
{
    QString name;
    qint64 bytes = 0;
    // Seconds since the epoch.
    std::time_t lastWritten = 0;
};

// Removes the leftovers in folder that nobody holds. On a local file system
// (FTPFileSystem::isLocal) the lock alone decides, but for an empty
// leftover, which its maker may not have locked yet. On a network or
// user-space file system another computer's lock is not seen, while its
// download goes on writing: there only a leftover in which nothing has
// been written for some minutes goes. Removal goes through descriptors
// only, and a folder's entries are opened without following links, so
// that a name exchanged for a link meanwhile takes nothing outside the
// folder with it. Returns the download files it kept for their age alone,
// with the size and time its own look at them found.
QList<Kept> sweep(const QString &folder);

// The sentence a download that ran out of room adds to its reason: which
// of kept holds how much, and when a download removes it. Empty when none
// of them holds anything.
QString spaceHeldText(const QList<Kept> &kept);

// Removes the folder name in folder and what it holds, as the sweep does:
// for the fetch's own hidden folder, once it is done with it.
void removeFolder(const QString &folder, const QString &name);

} // namespace FTPLeftovers

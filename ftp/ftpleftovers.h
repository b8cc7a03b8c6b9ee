#pragma once

#include <QString>

#include <string>

// The names the FTP library gives its files and folders that are not yet
// meant to be seen: a download's file where the file system has no unnamed
// files (".ftpdownload-" and eight letters or digits), and the hidden folder
// where the program's firmware fetch keeps a file until it has been checked
// (".zevftp-" and six). A process that dies leaves them behind; each is
// locked (flock) while it is in use, so that whoever finds one unlocked and
// long unwritten knows it for a leftover and removes it. None of them is
// ever sent to a server.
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

// Removes the leftovers in folder that nobody holds and in which nothing
// has been written for some minutes: a new one may not be locked yet, and
// on a network file system another computer's lock is not seen, while its
// download goes on writing. Removal goes through descriptors only, and a
// folder's entries are opened without following links, so that a name
// exchanged for a link meanwhile takes nothing outside the folder with it.
void sweep(const QString &folder);

// Removes the folder name in folder and what it holds, as the sweep does:
// for the fetch's own hidden folder, once it is done with it.
void removeFolder(const QString &folder, const QString &name);

} // namespace FTPLeftovers

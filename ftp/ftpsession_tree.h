#pragma once

// The recursive operations of FTPSessionClass: download, delete and upload
// of a whole folder tree, each on an open session and as a session of its
// own. Private to the session's files.
//
// The rules every walk keeps:
// - The remote top folder is named from the server's first PWD reply, so a
//   top given as "/", with a closing "/" or as a relative path walks the
//   same tree. Every later PWD must name the folder the walk expects; when
//   it names another, or a folder has no node, the walk stops with an error
//   at once instead of guessing.
// - Names come from listings, which are outside input: a listing with a
//   name that cannot be one path component is refused whole (see
//   FTPDirectoryClass::ParseDirectoryList). Every remote path sent lies
//   under the top, every local path inside the local folder given (by its
//   canonical path), and nothing local is made or written through a link.
// - Remote links are never entered: the download leaves them out (and says
//   so), the delete removes the link itself.
// - Each listing and each file has a data connection of its own, opened
//   only when there is something to carry.
// - A walk never leaves its top folder upwards with CDUP, except the delete,
//   which must stand outside the top to remove it.

#include "ftp/ftplocaltreelist.h"
#include "ftp/ftpsessionclass.h"

class FTPSessionClass::Tree
{
public:
    explicit Tree(FTPSessionClass &session)
        : s(session)
    {
    }

    // Why the operation about to begin cannot start ("" when it can); the
    // operation ends with this text before anything is sent. A session of
    // its own also gets its fresh walk state here, before it connects.
    QString startProblem(FTPOperation operation);

    void runGetDir(const QString &line, qint64 code);
    void runDeleteDir(const QString &line, qint64 code);
    void runPutDir(const QString &line, qint64 code);

    const FTPLocalTreeList &localTree() const { return mLocalTree; }

private:
    // --- shared (ftpsession_tree.cpp)
    // Fresh walk state for the operation.
    void begin(FTPOperation operation);
    static bool fullSession(FTPOperation operation);
    bool fullSession() const;
    bool deleting() const;
    // The log-on of a session of its own; what follows it is the walk's.
    bool runLogOn(const QString &line, qint64 code);
    void afterLogOn();
    // The steps up to a folder's listing, the same in the download and the
    // delete: the log-on of a session of its own and "TYPE A" (or "START"
    // on an open session), the first data connection, "CWD" to the top,
    // and for every folder "PWD", "LIST -a" and the listing read into the
    // tree. True when the line belonged to one of them.
    bool runListingSteps(const QString &line, qint64 code);
    // A subfolder's data connection, then "CWD" into it (the status text
    // after statusPrefix); the walk's "CWD" and "PWD" steps go on from there.
    bool runSubfolderSteps(const QString &line, qint64 code, const DataConnectionSteps &steps,
                           const QString &statusPrefix);
    // "PARENTPWD": back in the parent of the folder just finished, which the
    // PWD reply must name; then on to its next subfolder.
    bool runParentPwdStep(const QString &line, qint64 code, const QString &status);
    // The walk is done: an open session reports success and stays open, a
    // session of its own sends QUIT and reports success on the reply.
    void finish(const QString &successText);
    // The data connection of the next listing or file; in active mode each
    // one after the first offers the next port of the range.
    void openConnection(const DataConnectionSteps &steps);
    // "NEXTPASV", "NEXTNOTPASV", "NEXTPORT": a file's connection, and the
    // delete's for a subfolder's listing.
    static const DataConnectionSteps &nextSteps();
    // "CWD" to the server folder, whose PWD reply then names the top.
    void changeToTop();
    // "/" and the components of an absolute path joined by one "/": the
    // form the tree's paths take. "" when the path is not absolute or holds
    // a "." or ".." component.
    static QString treeForm(const QString &path);
    // A folder named by a PWD reply, in the form the tree uses ("/" and the
    // components joined by one "/"). Ends the operation and returns false
    // when the reply is refused or names no usable absolute folder.
    bool readWorkingFolder(const QString &line, qint64 code, QString *folder);
    // The server's first PWD reply names the top of the tree (the delete
    // checks it first); false after ending the operation.
    bool acceptTop(const QString &folder);
    void nameTop(const QString &folder);
    // The node of the folder the walk is in; -1 after ending the operation.
    qsizetype currentNode();
    // The PWD reply must name the folder the walk went to (mExpected) and
    // that folder must have a node; false after ending the operation.
    bool arrivedAt(const QString &folder);
    // "PARENT": the server accepted the CDUP out of the folder just
    // finished; its node goes, *parent names the folder the walk is back in.
    // False after ending the operation.
    bool dropFinishedFolder(const QString &line, qint64 code, QString *parent);
    // A subfolder about to be entered: under the top, with a usable last
    // name and a node of its own; false after ending the operation.
    bool checkSubfolder(const QString &path);
    bool checkRemotePath(const QString &path);
    // Reads a completed listing into the node of the current folder.
    bool readListing();
    void report(const QString &text);
    void fail(const QString &text);

    // --- download (ftpsession_treeget.cpp)
    // "NEXTSUBPASV", "NEXTSUBNOTPASV", "NEXTSUBPORT": a subfolder's listing.
    static const DataConnectionSteps &nextSubSteps();
    bool makeLocalTop();
    // The local folder that mirrors the remote folder, or "" after ending
    // the operation.
    QString localFolderFor(const QString &remoteFolder);
    // Says which entries of the folder just listed are not fetched.
    void reportLeftOut();
    void getNextFile();
    void retrieveFile();
    void getNextSubfolder();
    void getParentReached(const QString &line, qint64 code);

    // --- delete (ftpsession_treedelete.cpp)
    // The first PWD reply must name the folder to delete, as given.
    bool acceptDeleteTop(const QString &folder);
    void deleteNextEntry();
    void deleteNextSubfolder();
    void deleteParentReached(const QString &line, qint64 code);

    // --- upload (ftpsession_treeput.cpp)
    bool readLocalTree();
    void changeToServerFolder();
    void sendType();
    void putNextEntry();
    void putEntry();
    void putDone();
    const FTPLocalTreeList::Entry &entry() const { return mLocalTree.Entries.at(mEntry); }

    FTPSessionClass &s;
    // The remote top folder as the server named it; "" until then.
    QString mTop;
    // The folder the next PWD reply must name.
    QString mExpected;
    // Download: the canonical local folder given, and the folder of the top.
    QString mLocalRoot;
    QString mLocalTop;
    // Download: the file under way.
    QString mFileName;
    QString mRemotePath;
    QString mLocalPath;
    bool mFirstConnection = true;
    // Upload: the local tree, the entry under way and the last one walked
    // (the top's own entries, first and last, are not walked).
    FTPLocalTreeList mLocalTree;
    qsizetype mEntry = 0;
    qsizetype mLastEntry = -1;
    // Upload: the folder under way was made by us, so a refused CWD into it
    // ends the walk instead of making it again.
    bool mMadeFolder = false;
    // Upload in a session of its own: the server folder was made by us.
    bool mMadeTop = false;
};

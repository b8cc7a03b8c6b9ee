// The recursive upload: reads the whole local tree first, then walks it
// entry by entry: into (or makes) each remote folder, stores each file over
// a data connection of its own, and goes back up after each folder.

#include "ftp/ftpsession_tree.h"

#include "ftp/ftpdatasocket.h"
#include "ftp/ftppaths.h"

namespace {

const QString kTransferred = QStringLiteral("Directory Transfer Complete.");

} // namespace

// Each reply is routed by the current step name. The order is GETFILES, then for a full session
// the log-on and SERVERDIR or MAKETOPDIR, then TYPE and LOOP, then a data connection or SENDFILE,
// then STOR, USERDIR, MAKEDIR or UPDIR, then NEXT and back to LOOP.
void FTPSessionClass::Tree::runPutDir(const QString &line, qint64 code)
{
    // GETFILES is the entry step. A session that was already open calls begin first, and the whole
    // local tree is read before any command goes out, so a tree that cannot be read fails before
    // the server is touched.
    if (s.atStep("GETFILES")) {
        if (!fullSession())
            begin(s.mOperation);
        if (!readLocalTree())
            return;
        if (fullSession()) {
            // The list is built on the server's greeting, which then opens
            // the log-on like any other.
            s.mCurrentFTPStep = QStringLiteral("CONNECT");
            runLogOn(line, code);
        } else {
            sendType();
        }
        return;
    }
    if (fullSession()) {
        if (runLogOn(line, code) || s.runQuitStep(line, code))
            return;
        // A 550 refusal of CWD is answered with one MKD, guarded by mMadeTop. A folder that was
        // made but still cannot be entered then fails instead of looping between CWD and MKD.
        if (s.atStep("SERVERDIR")) {
            const QString folder = s.GetServerDirectoryPathName();
            if (code == 250)
                sendType();
            else if (code == 550 && !mMadeTop)
                s.NextFTPStep(QStringLiteral("MAKETOPDIR"), QStringLiteral("MKD ") + folder,
                              QStringLiteral("Create directory: ") + folder);
            else
                s.failReply(line);
            return;
        }
        // After a 257 the CWD into the server folder is sent again through changeToServerFolder.
        // That CWD is now a second try, and mMadeTop stops a further MKD.
        if (s.atStep("MAKETOPDIR")) {
            if (code == 257) {
                mMadeTop = true;
                changeToServerFolder();
            } else {
                s.failReply(line);
            }
            return;
        }
    }
    if (s.atStep("TYPE")) {
        if (code == 200)
            s.NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QStringLiteral("Start of transfer loop."));
        else
            s.failReply(line);
        return;
    }
    // Both steps are reached through a local NOOP whose reply is 200. LOOP decides whether the
    // entry needs a data connection, and SENDFILE acts on the entry itself.
    if (s.atStep("LOOP") || s.atStep("SENDFILE")) {
        if (code != 200)
            s.failReply(line);
        else if (s.atStep("LOOP"))
            putNextEntry();
        else
            putEntry();
        return;
    }
    // Once the data connection is ready, another NOOP leads to SENDFILE, so putEntry runs only
    // with the connection open.
    const auto sendFile = [this] {
        s.NextFTPStep(QStringLiteral("SENDFILE"), QStringLiteral("NOOP"), QStringLiteral("Send file "));
    };
    if (s.runDataConnectionSteps(line, code, sendFile))
        return;
    if (s.atStep("UPDIR")) {
        if (code == 250)
            putDone();
        else
            s.failReply(line);
        return;
    }
    // As with the top folder, only one MKD is tried per folder. mMadeFolder is cleared for each
    // EnterFolder entry in putEntry, so every folder gets its own single attempt.
    if (s.atStep("USERDIR")) {
        if (code == 250)
            putDone();
        else if (code == 550 && !mMadeFolder)
            s.NextFTPStep(QStringLiteral("MAKEDIR"), QStringLiteral("MKD ") + entry().name,
                          QStringLiteral("Create directory: "));
        else
            s.failReply(line);
        return;
    }
    if (s.atStep("MAKEDIR")) {
        if (code == 257) {
            mMadeFolder = true;
            s.NextFTPStep(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + entry().name,
                          QStringLiteral("Change directory to: ") + entry().name);
        } else {
            s.failReply(line);
        }
        return;
    }
    // The entry moves forward only after the server has confirmed the end of the stored file.
    const auto stored = [this] {
        ++mEntry;
        s.NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("Next File/Folder..."));
    };
    if (s.runTransferEnd(line, code, {"STOR", "STOREND", QStringLiteral("Next File/Folder..."), true}, stored))
        return;
    // mEntry was already advanced, so a value past mLastEntry means the last entry is done.
    if (s.atStep("NEXT")) {
        if (mEntry <= mLastEntry)
            s.NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QStringLiteral("Top of transfer loop"));
        else
            finish(kTransferred);
        return;
    }
    s.failUnknownStep();
}

// Fills mLocalTree and sets the range of entry indexes to walk. On an unreadable tree or a top
// that is a file it fails and returns false.
bool FTPSessionClass::Tree::readLocalTree()
{
    const QString local = s.GetLocalDirectoryPathName();
    QString error;
    if (!mLocalTree.GetFiles(local, &error)) {
        fail(error);
        return false;
    }
    // Skipped local entries are reported one by one but do not stop the upload.
    for (const FTPLocalTreeList::SkippedEntry &skipped : std::as_const(mLocalTree.Skipped))
        report(skipped.text());
    if (!mLocalTree.TopIsFolder) {
        fail(QStringLiteral("Error: The local path %1 names a file, not a folder; nothing was sent.")
                 .arg(FTPPaths::PrintableName(local)));
        return false;
    }
    // The top folder's own first and last entries are not walked: its
    // contents go into the remote folder, and the walk never goes above it.
    mEntry = 1;
    // Example: a top holding one file gives three entries (enter top, the file, leave top), so
    // mEntry is 1 and mLastEntry is 1. An empty top gives two entries, so mLastEntry is 0 and
    // putNextEntry finishes at once.
    mLastEntry = mLocalTree.Entries.size() - 2;
    return true;
}

// Called after the log-on and again after MAKETOPDIR has created the server folder.
void FTPSessionClass::Tree::changeToServerFolder()
{
    const QString folder = s.GetServerDirectoryPathName();
    // No server folder: the tree goes into the folder the log-on gave.
    if (folder.isEmpty()) {
        sendType();
        return;
    }
    s.NextFTPStep(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + folder,
                  QStringLiteral("Change directory to: ") + folder);
}

void FTPSessionClass::Tree::sendType()
{
    s.NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + s.FTPTransferType,
                  QStringLiteral("Change transfer type."));
}

void FTPSessionClass::Tree::putNextEntry()
{
    // An index out of range, as with an empty top, finishes the upload without sending anything.
    if (mEntry < 1 || mEntry > mLastEntry) {
        finish(kTransferred);
        return;
    }
    // Only a file needs a data connection.
    if (entry().kind == FTPLocalTreeList::Kind::File)
        openConnection(DataConnectionSteps());
    else
        s.NextFTPStep(QStringLiteral("SENDFILE"), QStringLiteral("NOOP"), QStringLiteral("Send file "));
}

void FTPSessionClass::Tree::putEntry()
{
    // Here an index out of range means the walk reached SENDFILE with no entry to act on, so it is
    // treated as an unknown step.
    if (mEntry < 1 || mEntry > mLastEntry) {
        s.failUnknownStep();
        return;
    }
    const FTPLocalTreeList::Entry &current = entry();
    switch (current.kind) {
    case FTPLocalTreeList::Kind::LeaveFolder:
        // The UPDIR reply of 250 leads to putDone, which moves on to the next entry.
        s.NextFTPStep(QStringLiteral("UPDIR"), QStringLiteral("CDUP"), QStringLiteral("Going up one directory level."));
        return;
    case FTPLocalTreeList::Kind::EnterFolder:
        // Clearing the flag allows one MKD for this folder if its CWD is refused.
        mMadeFolder = false;
        s.NextFTPStep(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + current.name,
                      QStringLiteral("Change directory to: ") + current.name);
        return;
    case FTPLocalTreeList::Kind::File:
        break;
    }
    // Opened read-only at the path read with the tree, and only while it
    // is still a plain file inside its folder.
    QString error;
    // The name is checked against the folder part of the path recorded when the tree was read.
    const QString path = FTPPaths::LocalPathForName(FTPPaths::GetDirFromPath(current.path), current.name,
                                                    FTPPaths::Access::Read, &error);
    // An upload offset of 0 sends the whole file, with no resume.
    if (path.isEmpty() || !s.mDataSocket || !s.mDataSocket->prepareUpload(current.name, path, 0, &error)) {
        fail(error.isEmpty() ? QStringLiteral("Connection Lost.") : error);
        return;
    }
    s.NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + current.name,
                  QStringLiteral("Send file ") + current.name);
}

// Advances past a folder entry once its CWD or CDUP has succeeded, then continues through the NEXT
// step.
void FTPSessionClass::Tree::putDone()
{
    ++mEntry;
    s.NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("Next file"));
}

#pragma once

#include "ftp/ftpdirectory.h"
#include "ftp/ftpfilenamelist.h"
#include "ftp/ftplocaltreelist.h"
#include "ftp/ftpoperation.h"
#include "ftp/ftpparseddirlistline.h"
#include "ftp/ftpstatusclass.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class FTPCommandSocket;
class FTPConnectionTimer;
class FTPDataSocket;
class FTPLogSink;

// An FTP client session. It holds the connection settings, the folders and
// names an operation works on, the control and data connections and the
// inactivity timer, and runs one operation at a time.
//
// How an operation runs:
// - An entry (Logon, MakeDir, ...) only accepts the request and returns
//   true; the operation starts on the next turn of the event loop, so the
//   caller can connect to finished() first. A request while another
//   operation runs is refused: the entry returns false, logs why and
//   starts nothing (AbortTransfer alone takes a running operation over).
// - Every accepted operation ends with exactly one finished(success, text),
//   emitted after the session has left its own event handling. Progress of
//   data transfers comes as progress() before that.
// - Replies are read by one RFC 959 reader; the operation's machine sees
//   final reply lines only, every line is echoed to the log. Once an
//   operation has ended, further lines are echoed and otherwise ignored.
// - A transfer given up on our side (the local disk or file failed, a
//   listing passed its bound) on a session that stays open is reported at
//   once; ABOR goes out after it, and the server's late answers to the
//   transfer and to ABOR are known as such whenever they come
//   (FTPStaleReplies): the next operation gets its own answers.
// - Once the server has confirmed a transfer, the control connection no
//   longer decides it: when that connection is lost (closed, a 421, a reply
//   out of step) while the data connection ends or a download's last flush
//   and commit run, the transfer still finishes, and the operation reports
//   what became of it (the file in place, or the disk's reason). The lost
//   connection is reported after that; an operation that would need it to
//   go on (a next file, a next folder) ends with its reason, naming the file
//   that was completed; one that would only have said QUIT succeeds.
// - An operation ends with "Error: The connection timed out. Ending
//   session." when it has not moved on (a command sent, data moved) for
//   Timeout milliseconds: a reply must be complete within that time, so a
//   server that keeps talking without answering cannot hold an operation.
// - Socket and timer events that arrive while the session is busy with an
//   event of its own (the log lets events run) wait their turn, so a
//   machine never sees the session change underneath it.
//
// Lifetime: delete a session with deleteLater(), never with delete from a
// slot connected to it or from code that runs inside its log sink.
class FTPSessionClass : public QObject
{
    Q_OBJECT
public:
    explicit FTPSessionClass(FTPLogSink *sink = nullptr, QObject *parent = nullptr);
    explicit FTPSessionClass(const QString &id, FTPLogSink *sink = nullptr, QObject *parent = nullptr);
    ~FTPSessionClass() override;

    // --- settings and state the program may read and set directly
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    qint64 SendBufferSize = 2048;
    qint64 BytesReceived = 0;
    qint64 CurrentDirectoryIndex = 0;
    // Raw text of the last directory listing, decoded from the server's
    // text encoding; set only when the whole listing has arrived.
    QString DirectoryFileList;
    // The remote tree a recursive download or delete walks: one node per
    // folder met, found by its path (see FTPDirectoryClass).
    QList<FTPDirectoryClass> DirList;
    // The server's greeting named Microsoft.
    bool NT = false;
    // Local port the next active-mode data connection offers.
    qint64 DataPort = 0;
    // Inactivity time-out in milliseconds.
    qint64 Timeout = 20000;
    bool UseNameList = false;
    QString ChmodMask;
    QStringConverter::Encoding ServerTextEncoding = QStringConverter::Latin1;
    bool ShowInvisible = false;
    qint64 CommandPort = 21;
    QString FTPSuiteCRLF = QStringLiteral("\r\n");
    // Receives every report; null silences the session.
    std::shared_ptr<FTPStatusClass> FTPStatusInstance;
    QString CurrentWorkingDirectory;
    QString ID;
    bool PassiveMode = true;
    QString FTPTransferType = QStringLiteral("I");
    qint64 RestartByteCount = 0;
    // Explicit TLS on the control connection ("AUTH TLS", "PBSZ 0",
    // "PROT P"); the server's certificate and name are always verified.
    bool FTPS = false;
    // A PEM file of further certificate authorities trusted beside the
    // system's (how tests trust their own server); empty for none.
    QString TrustedCAFile;

    // --- configuration
    void SetLoginInfo(const QString &server, const QString &user, const QString &password);
    // The names the file operations work through (see FTPFileNameList).
    void AddFileName(const QString &name);
    // Takes the last name off the queue; empty when there is none.
    QString GetNextFileName();
    // The highest index of the name queue, -1 when it is empty.
    qint64 GetFileCount() const;
    // Removes the first queued name equal to name (compared exactly).
    void DeleteFileName(const QString &name);
    void AddFile(const QString &path);
    QString GetNextFolderItem();
    // True when every queued name can be one path component here and on
    // the server; otherwise false with *errorText naming the first that
    // cannot. Transfers check this before they send anything.
    bool CheckFileNames(QString *errorText) const;
    void SetLocalDirectoryPathName(const QString &path);
    void SetServerDirectoryPathName(const QString &path);
    QString GetLocalDirectoryPathName() const;
    QString GetServerDirectoryPathName() const;
    // A folder becomes the local folder (with a trailing "/"); a file
    // makes its folder the local folder and queues its name.
    void SetLocalFolderItem(const QString &path);
    // The folder part of a local path, through its last "/"; empty without one.
    QString GetDirFromPath(const QString &path) const;
    void NextDataPort();
    void SetDataPortRange(qint64 start, qint64 end);
    qint64 dataPortStart() const { return mDataPortStart; }
    qint64 dataPortEnd() const { return mDataPortEnd; }
    void SetTimeoutSeconds(qint64 seconds);
    void SetStatusReporting(bool on);
    void SetServerEncoding(QStringConverter::Encoding encoding);
    // Seconds since the session was made.
    double CalcSessionTime() const;
    // No server, user or password set.
    bool VerifyNoLogin() const;

    // --- operations (see the class comment for how they run)
    bool Logon();
    // The listing of the server folder: a session of its own that logs on,
    // changes to the server folder when one is set, lists and quits; and
    // the listing of the current folder on an open session. "LIST", or
    // "NLST" with UseNameList, with " -a" for ShowInvisible. The text lands
    // in DirectoryFileList once the server has confirmed the transfer and
    // the data connection has been read to its end.
    bool StartGetDirList();
    bool GetDirList();
    bool Logoff();
    // "CWD" to the server folder.
    bool ChangeDir();
    // "SITE CHMOD" ChmodMask and the last queued name (taken off the queue).
    bool ChmodSingleFile();
    // "PWD"; the folder named lands in CurrentWorkingDirectory.
    bool GetWorkingDir();
    // "MKD" and "RMD" of the server folder, "CDUP".
    bool MakeDir();
    bool RemoveDir();
    bool ParentDir();
    // "ABOR": takes a running operation over, drops its local file, and
    // ends that operation with "Transfer Aborted". ABOR goes out first and
    // the server ends the data connection (see
    // FTPDataSocket::abandonTransfer), so that it never takes a cut-off
    // upload for a complete file.
    bool AbortTransfer();
    // "SITE " + command, and a command sent as it is (2xx is success).
    bool SITECommand(const QString &command);
    bool DirectCommand(const QString &command);
    // "STAT" and "SYST"; the answer is in the log's echo of the reply.
    bool GetStatus();
    bool GetSystemInfo();

    // --- file transfers, deletes and renames of the queued names
    // Each takes its names off the end of the queue (see AddFileName) and
    // checks them before anything is sent or a connection is made. The
    // on-session forms handle one name (a rename two: the new name queued
    // first, then the present one) and leave the session open; the Start
    // forms connect, log on, change to the server folder when one is set,
    // work through every queued name and quit.
    // Downloads go into the local folder through a temporary file that
    // replaces the local file only once the server has confirmed the
    // transfer and the data connection has been read to its end; a failed
    // download leaves any older copy as it was.
    bool GetSingleFile();
    bool StartGetFile();
    // Appends the rest of the server's file to the partial local file, in
    // binary; refused when the local file is already as long as the
    // server's or longer, checked against the server's length at the end.
    bool RestartGetSingleFile();
    // Uploads read the local file, opened read-only.
    bool PutSingleFile();
    bool StartPutFile();
    // Sends the part of the local file the server's copy lacks, in binary;
    // refused when the server's copy is already as long or longer.
    bool RestartPutSingleFile();
    bool DeleteSingleFile();
    bool StartDeleteFile();
    bool RenameSingleFile();
    bool StartRenameFile();
    // Deletes the file name inside the local folder (never a link's target,
    // never a folder); a name with no file is no error.
    bool DeleteLocalFile(const QString &name, QString *errorText = nullptr);
    // The same for the file item names, wherever it is; an empty item or
    // one with no file is no error.
    bool DeleteLocalFile(const QFileInfo &item, QString *errorText = nullptr);

    // --- recursive operations on whole folder trees
    // GetDir copies the server folder with everything below it into a
    // folder of the same name inside the local folder; DeleteDir removes
    // the server folder (an absolute path below "/") with everything below
    // it; PutDir copies what the local folder holds into the current remote
    // folder (StartPutDir: into the server folder, made when missing). The
    // Start forms are sessions of their own that log on and quit. The local
    // folder setting is left as it was.
    bool GetDir();
    bool StartGetDir();
    bool DeleteDir();
    bool StartDeleteDir();
    bool PutDir();
    bool StartPutDir();
    // The server folder a recursive delete was last asked to remove.
    QString DeleteDirectory;
    // The local folder tree the last recursive upload read.
    const FTPLocalTreeList &LocalTreeList() const;
    // The text after the last "/" of a path; the folder holding the last
    // component of a folder path, with its closing "/".
    QString GetFileFromPath(const QString &path) const;
    QString UpOneLocalDirectory(const QString &path) const;

    // Ends the running operation with a closing text: one of the success
    // texts is reported as success, anything else as an error.
    void EndFTPSession(const QString &message);
    // Moves the running machine to its next step: records the step, sends
    // the command (a "NOOP" is answered here with "200 NOOP command
    // successful." and never sent; "FORCENOOP" sends "NOOP") and reports
    // command and status text.
    void NextFTPStep(const QString &step, const QString &command, const QString &statusText);
    // Hands the next complete reply line to the running machine.
    void ParseCommandBuffer();
    // Re-arms the inactivity timer while an operation runs: a step taken,
    // data moved (see FTPConnectionTimer).
    void ResetConnectionTimer();

    QString GetCurrentFTPStep() const { return mCurrentFTPStep; }
    QString GetFTPSessionType() const;
    FTPOperation operation() const { return mOperation; }
    // An operation was accepted and has not ended yet.
    bool isBusy() const { return mOperationRunning || mStartsPending > 0; }
    // The log-on agreed "PROT P": every data connection must use TLS.
    bool dataProtection() const { return mDataProtection; }
    // The TLS settings of the control connection (trusted authorities,
    // verification), for data connections that must match them; with the
    // control connection's TLS session, which a data connection resumes
    // (a server may refuse data connections that do not).
    QSslConfiguration tlsConfiguration() const;
    FTPCommandSocket *commandSocket() const;
    FTPDataSocket *dataSocket() const;

    FTPLogSink *logSink() const { return mSink; }
    // "Connecting to <firmware server>. Please be patient, ..."
    QString connectingText() const;

    // The fourteen closing texts reported as success.
    static bool SuccessfulMessage(const QString &text);
    // One listing line, read (see FTPParsedDirListLineClass).
    static FTPParsedDirListLineClass ParseDirListLine(const QString &line);
    // The index in DirList of the node for path, -1 when there is none.
    qint64 GetCurrentDirectoryIndex(const QString &path) const;

    // --- data-connection addressing
    // The data port of a 227 reply: the fifth and sixth numbers inside its
    // parentheses; 0 for each number missing. Nothing else of the reply is
    // used: the data connection always goes to the control connection's
    // server.
    static qint64 CalculatePassivePort(const QString &reply);
    // The PORT argument for DataPort: the control connection's local IPv4
    // address and the port, as six comma-separated numbers. Empty when the
    // control connection is not up or runs over IPv6.
    QString BuildPortString() const;
    // A command as the log may show it: PASS and ACCT lose their argument.
    static QString maskCommand(const QString &command);

    // For the data connection: bytes moved so far.
    void reportProgress(qint64 byteCount);

signals:
    void finished(bool success, const QString &text);
    void progress(qint64 byteCount);

protected:
    // Accepts an operation; it begins on the next event-loop turn. The
    // argument is the command of SITECommand and DirectCommand.
    bool startOperation(FTPOperation operation, const QString &argument = QString());
    // Hands one final reply line to the running operation's machine.
    virtual void dispatchReply(const QString &line, qint64 code);

    // Steps shared by the machines.
    bool atStep(const char *step) const;
    // Ends the operation with "Error: " + the line + a line end + the
    // reply text not read yet (a carriage return in the TLS steps).
    void failReply(const QString &line, bool carriageReturn = false);
    void failUnknownStep();
    // An on-session operation succeeded: timer off, success reported, the
    // session stays open.
    void succeedOnSession(const QString &text);
    // CONNECT, AUTH (with the TLS switch), PBSZ, PROT, USER, PASS; true when
    // the line belonged to one of them. After the log-on, Logon succeeds
    // and a full session changes to the server folder (when one is set) and
    // goes on in "LOOP" with a local 200.
    bool runLogonSteps(const QString &line, qint64 code);
    // The log-on steps and "CWD".
    bool runSessionPrologue(const QString &line, qint64 code);
    // Sends "QUIT"; any reply to it, or the server's close, ends the
    // operation with the success text.
    void sendQuit(const QString &successText, const QString &statusText = QStringLiteral("FTP Session Complete."));
    bool runQuitStep(const QString &line, qint64 code);

    // The data connection of a transfer. The machine prepares the local side
    // on the data socket (SetFileList, PutFileName, ...), then calls
    // openDataConnection; runDataConnectionSteps handles the replies of its
    // steps and calls next once the connection is set up (passive: the
    // connection is under way; active: the server knows where to connect).
    // Step names and status texts differ between machines.
    struct DataConnectionSteps
    {
        const char *passive = "PASV";
        const char *active = "NOTPASV";
        const char *port = "PORT";
        QString passiveStatus = QStringLiteral("Passive Mode");
        QString portStatus = QStringLiteral("Set data port to: ");
    };
    void openDataConnection();
    void openDataConnection(const DataConnectionSteps &steps);
    bool runDataConnectionSteps(const QString &line, qint64 code, const std::function<void()> &next);
    bool runDataConnectionSteps(const QString &line, qint64 code, const std::function<void()> &next,
                                const DataConnectionSteps &steps);
    // Passive mode: connects the data socket to the control connection's
    // server at the port of the 227 reply. False when the reply names no
    // usable port; the operation has then been ended.
    bool CalcSetPassivePort(const QString &reply);
    bool SetPassivePort(qint64 port);

    // The end of a transfer. In the command step (RETR, STOR, LIST), 150 or
    // 125 tell the data socket the server accepted; 226 (and 250 for an
    // upload) move on to the end step through a local reply. There the
    // machine waits until the data socket has completed too (the two come in
    // either order), commits a download, and calls complete. Any other code
    // ends the operation.
    struct TransferSteps
    {
        const char *command;
        const char *end;
        QString endStatus;
        bool upload = false;
    };
    bool runTransferEnd(const QString &line, qint64 code, const TransferSteps &steps,
                        const std::function<void()> &complete);

    // The folder named by a 257 reply: the text between its first two double
    // quotes, a doubled quote standing for one. Empty (and *found false)
    // when the reply holds no quoted name.
    static QString folderFromReply(const QString &line, bool *found);

private:
    friend class FTPCommandSocket;
    friend class FTPConnectionTimer;
    friend class FTPDataSocket;

    // The machines, by operation type.
    void ExecuteLogonSteps(const QString &line, qint64 code);
    void ExecuteLogoffSteps(const QString &line, qint64 code);
    void ExecuteChangeDirSteps(const QString &line, qint64 code);
    void ExecuteChmodSingleFileSteps(const QString &line, qint64 code);
    void ExecuteGetWorkingDirSteps(const QString &line, qint64 code);
    void ExecuteMakeDirSteps(const QString &line, qint64 code);
    void ExecuteRemoveDirSteps(const QString &line, qint64 code);
    void ExecuteParentDirSteps(const QString &line, qint64 code);
    void ExecuteAbortTransferSteps(const QString &line, qint64 code);
    void ExecuteSITESteps(const QString &line, qint64 code);
    void ExecuteDirectCommandSteps(const QString &line, qint64 code);
    void ExecuteStatusSteps(const QString &line, qint64 code);
    void ExecuteSystemInfoSteps(const QString &line, qint64 code);
    void ExecuteGetDirListSteps(const QString &line, qint64 code);
    void ExecuteGetDirListImmediateSteps(const QString &line, qint64 code);
    // File transfers, deletes and renames.
    void ExecuteGetSingleFileSteps(const QString &line, qint64 code);
    void ExecuteGetFileSteps(const QString &line, qint64 code);
    void ExecuteRestartGetSingleFileSteps(const QString &line, qint64 code);
    void ExecutePutSingleFileSteps(const QString &line, qint64 code);
    void ExecutePutFileSteps(const QString &line, qint64 code);
    void ExecuteRestartPutSingleFileSteps(const QString &line, qint64 code);
    void ExecuteDeleteSingleFileSteps(const QString &line, qint64 code);
    void ExecuteDeleteFileSteps(const QString &line, qint64 code);
    void ExecuteRenameSingleFileSteps(const QString &line, qint64 code);
    void ExecuteRenameFileSteps(const QString &line, qint64 code);
    // Why an operation cannot start with the names queued, or "".
    QString startProblem(FTPOperation operation) const;
    bool runDownloadSteps(const QString &line, qint64 code, const std::function<void()> &complete);
    bool runUploadSteps(const QString &line, qint64 code, const std::function<void()> &complete);
    bool runDeleteSteps(const QString &line, qint64 code, const std::function<void()> &complete);
    bool runRenameSteps(const QString &line, qint64 code, const std::function<void()> &complete);
    void startUpload();
    // At step: the accepted code goes on with next, any other reply ends
    // the operation. False when the machine is at another step.
    bool runStepOn(const char *step, const QString &line, qint64 code, qint64 accepted,
                   const std::function<void()> &next);
    // "TYPE" with the session's transfer type.
    void sendTransferType();
    bool checkResumedDownloadLength();
    // A full session's next name, or QUIT when none is left; step is where
    // the next name starts.
    void nextNameOrQuit(const QString &successText, const char *step, bool dataConnection);
    // The length a "213" reply to SIZE gives; false for any other reply.
    static bool sizeFromReply(const QString &line, qint64 *size);
    // The server's length of the file a resumed download completes.
    qint64 mRemoteFileSize = -1;

    // The tree machines (ftpsession_tree*.cpp): the walks live in Tree.
    void ExecuteGetDirSteps(const QString &line, qint64 code);
    void ExecuteGetDirImmediateSteps(const QString &line, qint64 code);
    void ExecuteDeleteDirSteps(const QString &line, qint64 code);
    void ExecuteDeleteDirImmediateSteps(const QString &line, qint64 code);
    void ExecutePutDirSteps(const QString &line, qint64 code);
    void ExecutePutDirImmediateSteps(const QString &line, qint64 code);
    class Tree;
    Tree &tree();
    // Ends a tree operation whose settings cannot be used before it sends
    // anything; false when it did.
    bool acceptTreeStart(FTPOperation operation);
    std::shared_ptr<Tree> mTree;
    using Machine = void (FTPSessionClass::*)(const QString &, qint64);
    static Machine machineFor(FTPOperation operation);

    // The single-command machines: "START" sends the command, the second
    // step judges each final reply.
    enum class Verdict { Accept, Wait, Refuse };
    struct SingleCommand
    {
        const char *step;
        QString command;
        QString statusText;
        std::function<Verdict(qint64)> judge;
        QString successText;
    };
    void runSingleCommand(const QString &line, qint64 code, const SingleCommand &command);
    static Verdict acceptOnly(qint64 code, std::initializer_list<qint64> accepted);

    // Engine: every event of the session's sockets and timer, and every
    // operation start, runs through here one at a time. An EngineScope marks
    // session code on the stack; events that arrive meanwhile wait.
    class EngineScope;
    void runInEngine(std::function<void()> work);
    void leaveEngine();
    bool event(QEvent *event) override;

    void beginOperation(FTPOperation operation, const QString &argument);
    void beginConnecting(FTPOperation operation);
    void beginOnSession(FTPOperation operation, const QString &argument);
    bool SocketsActive();
    // Ends the running operation; success decides the report.
    void finishOperation(bool success, const QString &text);
    void refuse(FTPOperation operation, const QString &reason);
    void deliverLocalReplies();
    void callMachine(const QString &line, qint64 code);
    bool writeCommand(const QString &command);
    QString pendingReplyText() const;
    QString decode(const QByteArray &bytes) const;
    void closeConnection();
    void dropSockets();
    void retire(QObject *socket);
    bool loadTrustedAuthorities(QString *errorText);
    void startTls();
    void afterLogon();
    // Per operation: the state an operation starts from.
    void resetForOperation(FTPOperation operation);

    // Listings.
    bool runListingSteps(const QString &line, qint64 code);
    QString listCommand() const;

    // Active mode: the data socket listens, on the control connection's
    // local address, from DataPort on through the port range.
    bool listenForData();
    // The data socket for a new connection, replaced by a fresh one (which
    // takes over the prepared local side) when it has carried TLS before:
    // such a socket keeps its TLS state when it adopts an accepted
    // connection, and one that connects again after a TLS upload's close
    // is later used by the TLS layer's pending work on the old session.
    FTPDataSocket *dataSocketForAccept();
    // From the data socket.
    void dataTransferFinished();
    // locally: the transfer was given up on our side (see
    // abandonTransferCommand).
    void dataTransferFailed(const QString &text, bool locally);
    // After a transfer given up on our side, on a session that stays open:
    // ABOR, and the server's answers to the transfer's command and to ABOR
    // are kept from the commands that follow (FTPStaleReplies).
    void abandonTransferCommand();
    // How long an abandoned transfer's connection is left to the server to
    // end, and the next command held back for the server's answer.
    std::chrono::milliseconds abortGrace() const;
    // The control connection is gone for reason. True when a transfer the
    // server has confirmed waits only for its data connection or its file:
    // the connection is closed, and the transfer finishes without it (see
    // the class comment). False otherwise: the caller ends the operation.
    bool outliveControlConnection(const QString &reason);
    // Ends an operation that would need the control connection lost under
    // its last transfer to go on (with the loss and the file completed) or
    // only to say QUIT (with success); false while the connection is not
    // lost.
    bool endWithoutControl();
    // Once an operation that outlived its control connection has reported
    // its outcome: the loss, as a line of its own.
    void reportControlLost();

    // Socket and timer events.
    void commandDataAvailable(FTPCommandSocket *socket);
    void commandSocketError(FTPCommandSocket *socket, QAbstractSocket::SocketError error);
    void commandSocketEncrypted(FTPCommandSocket *socket);
    void commandSocketSslErrors(FTPCommandSocket *socket, const QList<QSslError> &errors);
    void connectionTimerFired();
    void parseAvailableLines();

    FTPLogSink *mSink = nullptr;
    QString mServerDirectory;
    QString mLocalDirectory;
    FTPFileNameList mFileNames;
    qint64 mDataPortStart = 30003;
    qint64 mDataPortEnd = 30100;
    bool mIgnoreCancel = false;
    FTPOperation mOperation = FTPOperation::None;
    QString mCurrentFTPStep;
    QString mDirectCommand;
    QString mQuitSuccessText;
    QElapsedTimer mSessionStartTime;

    QPointer<FTPCommandSocket> mCommandSocket;
    QPointer<FTPDataSocket> mDataSocket;
    FTPConnectionTimer *mConnectionTimer = nullptr;
    QList<QPointer<QObject>> mRetired;

    bool mDataProtection = false;
    QSslConfiguration mTlsConfiguration;
    QList<QSslCertificate> mTrustedAuthorities;

    // Operation bookkeeping.
    bool mOperationRunning = false;
    int mStartsPending = 0;
    bool mAbortPending = false;
    bool mLocalReplyPending = false;
    bool mInMachine = false;
    // A machine waits at its transfer's end step for the data socket.
    bool mWaitingForTransferEnd = false;
    // The server has given its closing reply to the running transfer's
    // command.
    bool mTransferAnswered = false;
    // Why the control connection was lost under a confirmed transfer that
    // went on without it (see outliveControlConnection); empty otherwise.
    QString mControlLost;
    // What that transfer had completed when it ended: a sentence naming the
    // file, for the error of an operation that cannot go on.
    QString mCompletedWithoutControl;
    struct Ending
    {
        bool success;
        QString text;
    };
    std::vector<Ending> mEndings;

    // Engine depth and the work that waits for it to return to zero.
    int mDepth = 0;
    std::vector<std::function<void()>> mDeferred;
    bool mDeletePending = false;
};

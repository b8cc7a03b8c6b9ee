// The session's step engine: starting and ending operations, sending
// commands, handing the replies to the machines, and the end of a data
// transfer.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpconnectiontimer.h"
#include "ftp/ftpdatasocket.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

const QString kLocalReply = QStringLiteral("200 NOOP command successful.");
// How long the data connection of an aborted transfer is left to the server
// to end after ABOR before it is reset; a server that reads ABOR only once
// the transfer is over needs the reset to get there.
constexpr std::chrono::milliseconds kAbortGrace{1000};

} // namespace

// Marks session code on the stack. When the outermost scope ends, the
// events that waited run, retired sockets are handed to deleteLater, the
// endings are signalled and a deferred deletion of the session goes ahead.
class FTPSessionClass::EngineScope
{
public:
    explicit EngineScope(FTPSessionClass *session)
        : mSession(session)
    {
        ++mSession->mDepth;
    }
    ~EngineScope()
    {
        if (--mSession->mDepth == 0)
            mSession->leaveEngine();
    }
    EngineScope(const EngineScope &) = delete;
    EngineScope &operator=(const EngineScope &) = delete;

private:
    FTPSessionClass *mSession;
};

void FTPSessionClass::runInEngine(std::function<void()> work)
{
    if (mDepth > 0) {
        mDeferred.push_back(std::move(work));
        return;
    }
    EngineScope scope(this);
    work();
}

void FTPSessionClass::leaveEngine()
{
    QPointer<FTPSessionClass> self(this);
    while (!mDeferred.empty()) {
        std::function<void()> next = std::move(mDeferred.front());
        mDeferred.erase(mDeferred.begin());
        ++mDepth;
        next();
        --mDepth;
    }
    // Sockets are deleted only from here: by now no handler of theirs is
    // running inside session code, and deleteLater waits for their own.
    for (const QPointer<QObject> &socket : std::as_const(mRetired)) {
        if (socket)
            socket->deleteLater();
    }
    mRetired.clear();

    std::vector<Ending> endings;
    endings.swap(mEndings);
    for (const Ending &ending : endings) {
        emit finished(ending.success, ending.text);
        if (!self)
            return;
    }
    if (mDeletePending && mDepth == 0) {
        mDeletePending = false;
        deleteLater();
    }
}

bool FTPSessionClass::event(QEvent *event)
{
    // A deleteLater() that reaches the session while its own code is on the
    // stack (the log lets events run) waits until that code has returned.
    if (event->type() == QEvent::DeferredDelete && mDepth > 0) {
        mDeletePending = true;
        return true;
    }
    return QObject::event(event);
}

std::chrono::milliseconds FTPSessionClass::abortGrace() const
{
    return std::min(kAbortGrace, std::chrono::milliseconds(qMax(qint64(0), Timeout / 2)));
}

// --- starting operations

bool FTPSessionClass::startOperation(FTPOperation operation, const QString &argument)
{
    const bool abort = operation == FTPOperation::AbortTransfer;
    const bool abortUnderWay = mAbortPending || (mOperationRunning && mOperation == FTPOperation::AbortTransfer);
    if ((!abort && isBusy()) || (abort && abortUnderWay)) {
        refuse(operation, QStringLiteral("another FTP operation is still running"));
        return false;
    }
    ++mStartsPending;
    if (abort)
        mAbortPending = true;
    // Zero-time timers fire in the order they were started, so operations
    // begin in the order they were accepted.
    QTimer::singleShot(0, this, [this, operation, argument] {
        runInEngine([this, operation, argument] { beginOperation(operation, argument); });
    });
    return true;
}

void FTPSessionClass::refuse(FTPOperation operation, const QString &reason)
{
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance)
        status->Rejected_FTP(QStringLiteral("Error: ") + FTPOperations::name(operation)
                             + QStringLiteral(" was not started: ") + reason + QLatin1Char('.'));
}

void FTPSessionClass::beginOperation(FTPOperation operation, const QString &argument)
{
    --mStartsPending;
    if (operation == FTPOperation::AbortTransfer) {
        mAbortPending = false;
        if (mOperationRunning) {
            // The abort takes the running operation over: that operation
            // ends here, its data connection and local file are dropped,
            // and whatever the server still says goes to the abort.
            mOperationRunning = false;
            mLocalReplyPending = false;
            // ABOR goes out before anything ends the data connection: the
            // server ends it, and the close of an upload's connection must
            // not reach it first as the end of the file.
            if (mDataSocket)
                mDataSocket->abandonTransfer(abortGrace());
            mEndings.push_back({false, QStringLiteral("Transfer Aborted")});
            reportControlLost();
        }
    }
    mOperationRunning = true;
    mLocalReplyPending = false;
    mWaitingForTransferEnd = false;
    mTransferAnswered = false;
    resetForOperation(operation);
    // A request that cannot be carried out ends before a connection is made
    // or anything is sent; a session already open stays as it is.
    if (const QString problem = startProblem(operation); !problem.isEmpty()) {
        mOperation = operation;
        mIgnoreCancel = true;
        EndFTPSession(problem);
        return;
    }
    if (!acceptTreeStart(operation))
        return;
    if (FTPOperations::info(operation).kind == FTPOperations::Kind::OnSession)
        beginOnSession(operation, argument);
    else
        beginConnecting(operation);
}

void FTPSessionClass::beginConnecting(FTPOperation operation)
{
    const FTPOperations::Info &info = FTPOperations::info(operation);
    // A new connection replaces the old one, which is closed first rather
    // than left open and forgotten.
    dropSockets();
    mOperation = operation;
    NT = false;
    mIgnoreCancel = info.kind == FTPOperations::Kind::OpensSession;
    mDataProtection = false;
    mQuitSuccessText.clear();
    if (FTPS) {
        QString error;
        if (!loadTrustedAuthorities(&error)) {
            EndFTPSession(error);
            return;
        }
    }
    if (CommandPort < 1 || CommandPort > 65535) {
        EndFTPSession(QStringLiteral("Error: The server port ") + QString::number(CommandPort)
                      + QStringLiteral(" is not valid."));
        return;
    }
    const QString statusText =
        operation == FTPOperation::Logon ? connectingText() : QString::fromLatin1(info.startText);
    NextFTPStep(QString::fromLatin1(info.firstStep), QString(), statusText);
    if (!mOperationRunning)
        return;
    mDataSocket = new FTPDataSocket(this);
    mCommandSocket = new FTPCommandSocket(this);
    mCommandSocket->connectToHost(ServerAddress, quint16(CommandPort));
}

void FTPSessionClass::beginOnSession(FTPOperation operation, const QString &argument)
{
    if (!SocketsActive())
        return;
    const FTPOperations::Info &info = FTPOperations::info(operation);
    mOperation = operation;
    NT = false;
    mIgnoreCancel = true;
    mQuitSuccessText.clear();
    QString statusText = QString::fromLatin1(info.startText);
    if (operation == FTPOperation::SITECommand || operation == FTPOperation::DirectCommand) {
        mDirectCommand = argument;
        statusText += maskCommand(argument);
    }
    if (operation == FTPOperation::Logoff) {
        sendQuit(QStringLiteral("Logoff Complete."), statusText);
        return;
    }
    NextFTPStep(QString::fromLatin1(info.firstStep), QStringLiteral("NOOP"), statusText);
}

bool FTPSessionClass::SocketsActive()
{
    if (!mDataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    if (!mCommandSocket) {
        EndFTPSession(QStringLiteral("Command Socket is no longer active."));
        return false;
    }
    if (mCommandSocket->state() != QAbstractSocket::ConnectedState) {
        EndFTPSession(QStringLiteral("Connection Lost."));
        return false;
    }
    return true;
}

// --- ending operations

void FTPSessionClass::EndFTPSession(const QString &message)
{
    EngineScope scope(this);
    finishOperation(SuccessfulMessage(message), message);
}

void FTPSessionClass::succeedOnSession(const QString &text)
{
    EngineScope scope(this);
    finishOperation(true, text);
}

void FTPSessionClass::finishOperation(bool success, const QString &text)
{
    // Marked ended before anything is reported, so that nothing that
    // happens while the report is written can end it a second time.
    const bool wasRunning = mOperationRunning;
    mOperationRunning = false;
    mLocalReplyPending = false;
    mWaitingForTransferEnd = false;
    if (mConnectionTimer)
        mConnectionTimer->stop();
    // No data connection, listener or temporary file outlives its operation.
    if (mDataSocket)
        mDataSocket->closeTransfer();
    if (!mIgnoreCancel)
        dropSockets();
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance; status && !text.isEmpty()) {
        if (success)
            status->Successful_FTP(text);
        else
            status->Error_FTP(text);
    }
    reportControlLost();
    if (wasRunning)
        mEndings.push_back({success, text});
}

void FTPSessionClass::failReply(const QString &line, bool carriageReturn)
{
    EndFTPSession(QStringLiteral("Error: ") + line + (carriageReturn ? QStringLiteral("\r") : QStringLiteral("\n"))
                  + pendingReplyText());
}

void FTPSessionClass::failUnknownStep()
{
    EndFTPSession(QStringLiteral("Unknown error during (") + mCurrentFTPStep + QStringLiteral(")."));
}

// --- steps and replies

void FTPSessionClass::ResetConnectionTimer()
{
    if (mOperationRunning && mConnectionTimer)
        mConnectionTimer->start(int(qBound(qint64(0), Timeout, qint64(INT_MAX))));
}

bool FTPSessionClass::atStep(const char *step) const
{
    return mCurrentFTPStep.compare(QLatin1String(step), Qt::CaseInsensitive) == 0;
}

void FTPSessionClass::NextFTPStep(const QString &step, const QString &command, const QString &statusText)
{
    EngineScope scope(this);
    ResetConnectionTimer();
    mCurrentFTPStep = step;
    if (command.compare(QLatin1String("NOOP"), Qt::CaseInsensitive) == 0) {
        // Answered here and never sent, so the machine moves on at once.
        mLocalReplyPending = true;
        deliverLocalReplies();
        return;
    }
    const QString wire =
        command.compare(QLatin1String("FORCENOOP"), Qt::CaseInsensitive) == 0 ? QStringLiteral("NOOP") : command;
    if (!wire.isEmpty() && endWithoutControl())
        return;
    if (wire.contains(QLatin1Char('\r')) || wire.contains(QLatin1Char('\n')) || wire.contains(QChar(0))) {
        // A line break would let the text after it run as a command of
        // its own: nothing of it is sent.
        EndFTPSession(QStringLiteral("Error: A command holding a line break or a NUL character was not sent."));
        return;
    }
    if (!wire.isEmpty() && !writeCommand(wire)) {
        EndFTPSession(QStringLiteral(
            "Error: A command holding characters the server's text encoding cannot carry was not sent."));
        return;
    }
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance) {
        status->Session = this;
        status->Response_FTP(maskCommand(command));
        status->Status_FTP(statusText);
    }
}

bool FTPSessionClass::writeCommand(const QString &command)
{
    // A character the encoding cannot carry would go out as "?" and name
    // another file: such a command is refused, not mangled.
    QStringEncoder encoder(ServerTextEncoding);
    const QByteArray bytes = encoder.encode(command + FTPSuiteCRLF);
    if (encoder.hasError())
        return false;
    if (mCommandSocket && mCommandSocket->state() == QAbstractSocket::ConnectedState) {
        mCommandSocket->send(bytes);
        // What the server still owes for a transfer given up is told apart
        // from this command's answer by the replies this command can get.
        mCommandSocket->staleReplies().sent(command);
    }
    return true;
}

void FTPSessionClass::deliverLocalReplies()
{
    // A machine that asks for a local reply gets it after it has returned,
    // in this loop, so chains of local steps never nest.
    if (mInMachine)
        return;
    while (mLocalReplyPending && mOperationRunning) {
        mLocalReplyPending = false;
        callMachine(kLocalReply, 200);
    }
}

void FTPSessionClass::callMachine(const QString &line, qint64 code)
{
    QScopedValueRollback<bool> inMachine(mInMachine, true);
    dispatchReply(line, code);
}

FTPSessionClass::Machine FTPSessionClass::machineFor(FTPOperation operation)
{
    // One row per operation type; the listing, transfer and tree operations
    // bring their machines with them.
    static const struct
    {
        FTPOperation operation;
        Machine machine;
    } machines[] = {
        {FTPOperation::AbortTransfer, &FTPSessionClass::ExecuteAbortTransferSteps},
        {FTPOperation::ChangeDir, &FTPSessionClass::ExecuteChangeDirSteps},
        {FTPOperation::ParentDir, &FTPSessionClass::ExecuteParentDirSteps},
        {FTPOperation::PutDir, &FTPSessionClass::ExecutePutDirSteps},
        {FTPOperation::PutDirImmediate, &FTPSessionClass::ExecutePutDirImmediateSteps},
        {FTPOperation::PutFile, &FTPSessionClass::ExecutePutFileSteps},
        {FTPOperation::PutSingleFile, &FTPSessionClass::ExecutePutSingleFileSteps},
        {FTPOperation::RestartPutSingleFile, &FTPSessionClass::ExecuteRestartPutSingleFileSteps},
        {FTPOperation::GetDirList, &FTPSessionClass::ExecuteGetDirListSteps},
        {FTPOperation::GetDirListImmediate, &FTPSessionClass::ExecuteGetDirListImmediateSteps},
        {FTPOperation::GetFile, &FTPSessionClass::ExecuteGetFileSteps},
        {FTPOperation::GetSingleFile, &FTPSessionClass::ExecuteGetSingleFileSteps},
        {FTPOperation::RestartGetSingleFile, &FTPSessionClass::ExecuteRestartGetSingleFileSteps},
        {FTPOperation::GetDir, &FTPSessionClass::ExecuteGetDirSteps},
        {FTPOperation::GetDirImmediate, &FTPSessionClass::ExecuteGetDirImmediateSteps},
        {FTPOperation::DeleteFile, &FTPSessionClass::ExecuteDeleteFileSteps},
        {FTPOperation::DeleteSingleFile, &FTPSessionClass::ExecuteDeleteSingleFileSteps},
        {FTPOperation::DeleteDir, &FTPSessionClass::ExecuteDeleteDirSteps},
        {FTPOperation::DeleteDirImmediate, &FTPSessionClass::ExecuteDeleteDirImmediateSteps},
        {FTPOperation::RemoveDir, &FTPSessionClass::ExecuteRemoveDirSteps},
        {FTPOperation::MakeDir, &FTPSessionClass::ExecuteMakeDirSteps},
        {FTPOperation::RenameFile, &FTPSessionClass::ExecuteRenameFileSteps},
        {FTPOperation::RenameSingleFile, &FTPSessionClass::ExecuteRenameSingleFileSteps},
        {FTPOperation::ChmodSingleFile, &FTPSessionClass::ExecuteChmodSingleFileSteps},
        {FTPOperation::GetWorkingDir, &FTPSessionClass::ExecuteGetWorkingDirSteps},
        {FTPOperation::Logon, &FTPSessionClass::ExecuteLogonSteps},
        {FTPOperation::Logoff, &FTPSessionClass::ExecuteLogoffSteps},
        {FTPOperation::GetSystemInfo, &FTPSessionClass::ExecuteSystemInfoSteps},
        {FTPOperation::GetStatus, &FTPSessionClass::ExecuteStatusSteps},
        {FTPOperation::SITECommand, &FTPSessionClass::ExecuteSITESteps},
        {FTPOperation::DirectCommand, &FTPSessionClass::ExecuteDirectCommandSteps},
    };
    for (const auto &row : machines) {
        if (row.operation == operation)
            return row.machine;
    }
    return nullptr;
}

void FTPSessionClass::dispatchReply(const QString &line, qint64 code)
{
    if (const Machine machine = machineFor(mOperation))
        (this->*machine)(line, code);
    else
        failUnknownStep();
}

void FTPSessionClass::ParseCommandBuffer()
{
    EngineScope scope(this);
    if (!mCommandSocket || !mCommandSocket->reader().hasLine())
        return;
    // A reply line does not re-arm the inactivity timer: only a step taken
    // or data moved does. A reply must thus be complete within the time-out
    // of the step that asked for it, however many lines a server sends.
    const FTPReplyReader::Line reply = mCommandSocket->reader().takeLine();
    if (reply.final)
        mCommandSocket->replyRead(int(reply.code));
    const QString line = decode(reply.bytes);
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance)
        status->Response_FTP(line);
    if (!reply.final)
        return;
    // The answers still owed for a transfer given up belong to no
    // operation, however late they come.
    if (mCommandSocket && mCommandSocket->staleReplies().take(reply.code))
        return;
    // An operation that has ended hears nothing more: a late reply must not
    // report a second outcome.
    if (!mOperationRunning)
        return;
    callMachine(line, reply.code);
    deliverLocalReplies();
}

QString FTPSessionClass::decode(const QByteArray &bytes) const
{
    QStringDecoder decoder(ServerTextEncoding);
    return decoder.decode(bytes);
}

QString FTPSessionClass::pendingReplyText() const
{
    return mCommandSocket ? decode(mCommandSocket->reader().pending()) : QString();
}

void FTPSessionClass::reportProgress(qint64 byteCount)
{
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance)
        status->Progress_FTP(byteCount);
    emit progress(byteCount);
}

// The data socket's transfer has ended (closed and drained, or sent and
// closed): a machine waiting at its transfer's end step goes on.
void FTPSessionClass::dataTransferFinished()
{
    EngineScope scope(this);
    if (!mOperationRunning || !mWaitingForTransferEnd)
        return;
    mWaitingForTransferEnd = false;
    ResetConnectionTimer();
    mLocalReplyPending = true;
    deliverLocalReplies();
}

void FTPSessionClass::dataTransferFailed(const QString &text, bool locally)
{
    EngineScope scope(this);
    if (!mOperationRunning)
        return;
    if (locally)
        abandonTransferCommand();
    EndFTPSession(text);
}

void FTPSessionClass::abandonTransferCommand()
{
    // A session that ends with the operation hears nothing more anyway, and
    // a server that has answered the command owes nothing.
    if (!mIgnoreCancel || mTransferAnswered || !mCommandSocket
        || mCommandSocket->state() != QAbstractSocket::ConnectedState)
        return;
    // The server may still be sending or reading when our side of the data
    // connection is gone, and answers the command only once it notices:
    // ABOR makes it end the transfer now, and its answer comes after the
    // command's, so both are known when they come, whenever that is. The
    // failure is reported at once; the next operation's first command
    // waits only until the server has answered, or a moment.
    writeCommand(QStringLiteral("ABOR"));
    mCommandSocket->staleReplies().abandoned();
    mCommandSocket->holdAfterAbort(abortGrace());
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance) {
        status->Session = this;
        status->Response_FTP(QStringLiteral("ABOR"));
    }
}

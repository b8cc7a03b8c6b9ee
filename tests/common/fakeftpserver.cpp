/*
 * Runs a scripted FTP server for tests on Qt sockets. Both listeners hand raw descriptors to
 * accept or acceptData, so each connection can become a QSslSocket. readCommands splits control
 * input into CR LF lines and records each one. It picks a reaction by verb and appends that
 * reaction's actions to mPending. runActions then works through mPending in order: an action stays
 * at the head until it can finish, and timers, TLS, socket and notifier signals call runActions
 * again to retry it. Data connections go through useDataSocket, and after a close_notify they may
 * live on as the bare descriptor mLingering.
 */
#include "fakeftpserver.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QFile>

#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The factories only build Action values; nothing happens until runActions takes them from
// mPending.
FakeFtpServer::Action FakeFtpServer::send(const QByteArray &bytes)
{
    return {Action::Kind::Send, bytes, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::reply(const QByteArray &line)
{
    // The added CR LF is what runActions counts into mLinesSent, so each reply counts as one line
    // sent.
    return {Action::Kind::Send, line + "\r\n", 0, {}};
}

FakeFtpServer::Action FakeFtpServer::pause(int milliseconds)
{
    return {Action::Kind::Pause, {}, milliseconds, {}};
}

FakeFtpServer::Action FakeFtpServer::close()
{
    return {Action::Kind::Close, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::startTls()
{
    return {Action::Kind::StartTls, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::passive(const QByteArray &address)
{
    // The data port is not chosen here; runActions opens a new listener when the action runs.
    return {Action::Kind::Passive, address, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::active(const QHostAddress &source)
{
    return {Action::Kind::Active, {}, 0, source};
}

FakeFtpServer::Action FakeFtpServer::dataSend(const QByteArray &bytes)
{
    return {Action::Kind::DataSend, bytes, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::dataClose()
{
    return {Action::Kind::DataClose, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::repeat(const QByteArray &bytes, int milliseconds)
{
    return {Action::Kind::Repeat, bytes, milliseconds, {}};
}

FakeFtpServer::Action FakeFtpServer::dataRepeat(const QByteArray &bytes, int milliseconds)
{
    return {Action::Kind::DataRepeat, bytes, milliseconds, {}};
}

FakeFtpServer::Action FakeFtpServer::dataCloseNotify()
{
    return {Action::Kind::DataCloseNotify, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::dataCloseWithoutNotify()
{
    return {Action::Kind::DataCloseWithoutNotify, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::dataReset()
{
    return {Action::Kind::DataReset, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::dataAwaitClientClose()
{
    return {Action::Kind::DataAwaitClientClose, {}, 0, {}};
}

FakeFtpServer::Action FakeFtpServer::awaitCommand(const QByteArray &verb)
{
    return {Action::Kind::AwaitCommand, verb, 0, {}};
}

FakeFtpServer::FakeFtpServer(QObject *parent)
    : QObject(parent)
{
    // Started here, so receivedAt gives milliseconds since construction.
    mClock.start();
    mGreeting = {reply("220 Fake server ready.")};
    // Single-shot: each Pause delays exactly one resumption of runActions.
    mPauseTimer.setSingleShot(true);
    connect(&mPauseTimer, &QTimer::timeout, this, &FakeFtpServer::runActions);
    // mRepeatTimer is not single-shot, so repeatOnce fires until it is stopped.
    connect(&mRepeatTimer, &QTimer::timeout, this, &FakeFtpServer::repeatOnce);
}

FakeFtpServer::~FakeFtpServer()
{
    if (mControl)
        mControl->abort();
    if (mData)
        mData->abort();
    // Also closes a descriptor kept open after dataCloseNotify, which no socket owns.
    dropLingering();
}

bool FakeFtpServer::listen(const QHostAddress &address)
{
    // Port 0 lets the system pick a free port; port() reports it.
    return mServer.listen(address, 0);
}

void FakeFtpServer::on(const QString &verb, const Reaction &actions)
{
    // Replaces the verb's queue with just this reaction. With on("RETR", A) then thenOn("RETR",
    // B), the first RETR takes A and every later RETR gets B.
    mReactions[verb.toUpper()] = {actions};
}

void FakeFtpServer::thenOn(const QString &verb, const Reaction &actions)
{
    mReactions[verb.toUpper()].append(actions);
}

void FakeFtpServer::setTls(const QString &certificateFile, const QString &keyFile)
{
    mCertificateFile = certificateFile;
    mKeyFile = keyFile;
}

bool FakeFtpServer::isConnected() const
{
    return mControl && mControl->state() == QAbstractSocket::ConnectedState;
}

void FakeFtpServer::Listener::incomingConnection(qintptr descriptor)
{
    (mOwner->*mAccept)(descriptor);
}

void FakeFtpServer::accept(qintptr descriptor)
{
    // One client at a time: a new connection replaces the old one.
    if (mControl)
        mControl->abort();
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Counted only once the descriptor has become a socket.
    ++mConnections;
    // Per-connection state starts fresh, and leftover actions of the old client never run.
    // mReactions is kept, so queues carry over to the next connection.
    mRepeatTimer.stop();
    mControl = socket;
    mInput.clear();
    mPending.clear();
    mWaitingForTls = false;
    mDataTls = false;
    connect(socket, &QIODevice::readyRead, this, &FakeFtpServer::readCommands);
    // Resumes the actions held back after a StartTls action.
    connect(socket, &QSslSocket::encrypted, this, [this] {
        mWaitingForTls = false;
        runActions();
    });
    // mControl is a QPointer, so it reads null once the socket is deleted.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    mPending = mGreeting;
    runActions();
}

void FakeFtpServer::readCommands()
{
    if (!mControl)
        return;
    const QByteArray data = mControl->readAll();
    mReceivedBytes += data;
    // A partial line stays in mInput until its CR LF arrives in a later read.
    mInput += data;
    for (;;) {
        const qsizetype end = mInput.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = mInput.left(end);
        mInput.remove(0, end + 2);
        mReceivedLines.append(line);
        const QString text = QString::fromLatin1(line);
        mReceived.append(text);
        // The number of lines already sent when this command came, for linesSentBefore.
        mLinesSentBefore.append(mLinesSent);
        mReceivedAt.append(mClock.elapsed());
        // The verb is the first space-separated word, uppercased to match the keys stored by on
        // and thenOn.
        const QString verb = text.section(QLatin1Char(' '), 0, 0).toUpper();
        // Skips "PORT " and keeps the raw argument for a later Active action.
        if (verb == QLatin1String("PORT"))
            mLastPortArgument = line.mid(5).trimmed();
        if (verb == QLatin1String("PROT"))
            mDataTls = line.mid(5).trimmed().toUpper() == "P";
        // operator[] inserts an empty queue for an unknown verb.
        QList<Reaction> &queue = mReactions[verb];
        // Empty queue: default reply. Several queued reactions: the first is taken off. Exactly
        // one: it is copied and stays for later commands.
        Reaction reaction = queue.isEmpty()       ? Reaction{reply(mDefaultReply)}
                            : queue.size() > 1 ? queue.takeFirst()
                                               : queue.first();
        for (Action &action : reaction)
            action.answering = mReceived.size() - 1;
        // Appended behind anything still pending, so reactions run in the order of their commands.
        mPending.append(reaction);
        emit commandReceived(text);
    }
    runActions();
}

void FakeFtpServer::runActions()
{
    // Each case either breaks, so the action is removed at the bottom, or returns and leaves it at
    // the head to retry on the next call.
    while (!mPending.isEmpty()) {
        if (mWaitingForTls || mPauseTimer.isActive())
            return;
        const Action action = mPending.first();
        switch (action.kind) {
        case Action::Kind::Send:
            if (mControl) {
                mControl->write(action.data);
                // Bytes sent with send() and no CR LF count as no line.
                mLinesSent += int(action.data.count("\r\n"));
            }
            break;
        case Action::Kind::Pause:
            // Removed before returning, because the timer's timeout calls runActions again and
            // would otherwise pause a second time.
            mPending.removeFirst();
            if (mControl)
                mControl->flush();
            mPauseTimer.start(action.milliseconds);
            return;
        case Action::Kind::Close:
            if (mControl)
                mControl->disconnectFromHost();
            break;
        case Action::Kind::StartTls:
            // Removed up front; the encrypted handler set in accept resumes the rest.
            mPending.removeFirst();
            if (!mControl)
                continue;
            mControl->setLocalCertificate(mCertificateFile);
            mControl->setPrivateKey(mKeyFile, QSsl::Ec);
            mWaitingForTls = true;
            mControl->startServerEncryption();
            return;
        case Action::Kind::Passive: {
            mDataListener.close();
            // Opened on the address the control listener uses.
            mDataListener.listen(mServer.serverAddress(), 0);
            const quint16 dataPort = mDataListener.serverPort();
            if (mControl)
                mControl->write("227 Entering Passive Mode (" + action.data + "," + QByteArray::number(dataPort / 256)
                                + "," + QByteArray::number(dataPort % 256) + ").\r\n");
            break;
        }
        case Action::Kind::Active: {
            const QList<QByteArray> fields = mLastPortArgument.split(',');
            if (fields.size() == 6) {
                const QString host = QString::fromLatin1(fields.mid(0, 4).join('.'));
                const quint16 dataPort = quint16(fields.at(4).toInt() * 256 + fields.at(5).toInt());
                auto *socket = new QSslSocket(this);
                if (action.source != QHostAddress(QHostAddress::LocalHost))
                    socket->bind(action.source);
                connect(socket, &QAbstractSocket::connected, this, [this, socket] {
                    // Ignores a socket that a later data connection has already replaced.
                    if (socket != mData)
                        return;
                    if (mDataTls)
                        startDataTls();
                    runActions();
                });
                useDataSocket(socket);
                socket->connectToHost(host, dataPort);
            }
            break;
        }
        case Action::Kind::DataSend:
            if (mDataClosedByClient) {
                // Once the client has closed the data connection, further data is dropped rather
                // than waited for.
                mPending.removeFirst();
                continue;
            }
            // Waits for the connection, and under PROT P for the handshake; the connected,
            // encrypted and bytesWritten signals retry it.
            if (!mData || mData->state() != QAbstractSocket::ConnectedState || (mDataTls && !mData->isEncrypted()))
                return;
            mData->write(action.data);
            break;
        case Action::Kind::Repeat:
        case Action::Kind::DataRepeat:
            // Clearing mPending is why the actions after a repeat never run.
            mPending.clear();
            mRepeat = action;
            mRepeatTimer.start(action.milliseconds);
            return;
        case Action::Kind::DataClose:
            // A connection still being made is closed once it stands.
            if (mData && !mDataClosedByClient
                && (mData->state() == QAbstractSocket::HostLookupState
                    || mData->state() == QAbstractSocket::ConnectingState))
                return;
            if (mData && mData->state() == QAbstractSocket::ConnectedState) {
                // Also an empty transfer completes its TLS handshake first.
                if (mData->bytesToWrite() > 0 || (mDataTls && !mData->isEncrypted()))
                    return;
                mData->disconnectFromHost();
            }
            // With no data socket, or one already closed, the action just completes.
            break;
        case Action::Kind::DataCloseWithoutNotify:
            // After dataCloseNotify the TCP connection lives only in mLingering; this sends its
            // FIN.
            if (mLingering >= 0) {
                ::shutdown(mLingering, SHUT_WR);
                break;
            }
            Q_FALLTHROUGH();
        case Action::Kind::DataCloseNotify:
            if (!mDataClosedByClient) {
                if (!mData || mData->state() != QAbstractSocket::ConnectedState || !dataFlushed())
                    return;
                // A FIN straight on the descriptor: the socket itself, and
                // its TLS, know nothing of it and send no close_notify.
                if (action.kind == Action::Kind::DataCloseWithoutNotify)
                    ::shutdown(int(mData->socketDescriptor()), SHUT_WR);
                else
                    sendCloseNotify();
            }
            break;
        case Action::Kind::DataAwaitClientClose:
            if (!mDataClosedByClient)
                return;
            break;
        case Action::Kind::AwaitCommand: {
            // Looked for again as each command comes (readCommands).
            const QString verb = QString::fromLatin1(action.data);
            bool sent = false;
            // Scans commands received after the one answered; for the greeting, answering is -1,
            // so the scan starts at index 0.
            for (qsizetype i = action.answering + 1; i < mReceived.size() && !sent; ++i)
                sent = mReceived.at(i).section(QLatin1Char(' '), 0, 0).compare(verb, Qt::CaseInsensitive) == 0;
            if (!sent)
                return;
            break;
        }
        case Action::Kind::DataReset:
            if (mLingering >= 0) {
                // SO_LINGER 0 followed by close sends a RST on the kept descriptor.
                resetDescriptor(mLingering);
                dropLingering();
            } else if (!mDataClosedByClient) {
                if (!mData || mData->state() != QAbstractSocket::ConnectedState || !dataFlushed())
                    return;
                // A reset drops what the client has not yet taken: it waits
                // until the client has everything, which no event reports.
                if (int unsent = 0; ::ioctl(int(mData->socketDescriptor()), SIOCOUTQ, &unsent) == 0 && unsent > 0) {
                    // No signal reports the queue draining, so this polls every 5 ms.
                    QTimer::singleShot(5, this, &FakeFtpServer::runActions);
                    return;
                }
                resetDescriptor(int(mData->socketDescriptor()));
                // mData is cleared and its signals cut before the abort, so the abort's error is
                // not taken as a client close.
                QSslSocket *socket = mData;
                mData = nullptr;
                socket->disconnect(this);
                socket->abort();
                socket->deleteLater();
            }
            break;
        }
        mPending.removeFirst();
    }
}

void FakeFtpServer::acceptData(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    useDataSocket(socket);
    // Under PROT P the handshake starts at once; DataSend waits for it.
    if (mDataTls)
        startDataTls();
    runActions();
}

void FakeFtpServer::useDataSocket(QSslSocket *socket)
{
    if (mData) {
        QSslSocket *old = mData;
        // Cut off first, so the old socket's errors or bytes no longer touch this server's state.
        old->disconnect(this);
        // An abort would leave Qt's TLS state to late events that crash.
        if (old->mode() == QSslSocket::UnencryptedMode)
            old->abort();
        else
            old->disconnectFromHost();
    }
    // A connection kept open by an earlier dataCloseNotify is closed when a new one arrives.
    dropLingering();
    mData = socket;
    mDataClosedByClient = false;
    mCommandsAtDataEnd = -1;
    connect(socket, &QIODevice::readyRead, this, &FakeFtpServer::readData);
    // Only the latest data connection counts: one the client turned away
    // is replaced by the next.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == mData) {
            // Any error on the current data socket, including the peer closing, counts as the
            // client ending the connection; it records how many commands had come by then.
            mDataClosedByClient = true;
            mCommandsAtDataEnd = int(mReceived.size());
            // Deferred to a later event-loop pass instead of running actions from inside the
            // socket's error signal.
            QTimer::singleShot(0, this, &FakeFtpServer::runActions);
        }
    });
    // Queued: over TLS bytesWritten comes while the encrypted bytes are
    // still on their way to the socket's own buffer.
    connect(socket, &QIODevice::bytesWritten, this, &FakeFtpServer::runActions, Qt::QueuedConnection);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &FakeFtpServer::runActions, Qt::QueuedConnection);
}

void FakeFtpServer::startDataTls()
{
    // mData must be set; it is called only after useDataSocket or from its connected handler.
    mData->setLocalCertificate(mCertificateFile);
    mData->setPrivateKey(mKeyFile, QSsl::Ec);
    connect(mData, &QSslSocket::encrypted, this, &FakeFtpServer::runActions);
    mData->startServerEncryption();
}

bool FakeFtpServer::dataFlushed()
{
    // Both the plain and the encrypted buffers are empty, and under TLS the handshake is done.
    return mData->bytesToWrite() == 0 && mData->encryptedBytesToWrite() == 0
        && (!mDataTls || mData->isEncrypted());
}

void FakeFtpServer::sendCloseNotify()
{
    dropLingering();
    // The duplicate keeps the TCP connection alive after the socket closes its own descriptor.
    mLingering = ::dup(int(mData->socketDescriptor()));
    if (mLingering < 0)
        return;
    // The socket's close sends close_notify and closes its descriptor; the
    // connection lives on in mLingering until the client closes it.
    QSslSocket *socket = mData;
    mData = nullptr;
    socket->disconnect(this);
    socket->disconnectFromHost();
    // Readable means either stray data or the client's close (EOF).
    mLingeringNotifier = new QSocketNotifier(mLingering, QSocketNotifier::Read, this);
    connect(mLingeringNotifier, &QSocketNotifier::activated, this, &FakeFtpServer::readLingering);
}

void FakeFtpServer::resetDescriptor(int descriptor)
{
    // A zero linger time makes the close a reset.
    const linger reset{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
}

void FakeFtpServer::readLingering()
{
    char buffer[4096];
    const ssize_t size = ::recv(mLingering, buffer, sizeof(buffer), MSG_DONTWAIT);
    // Data the client sends here is discarded; only EOF or a hard error ends the wait.
    if (size > 0 || (size < 0 && (errno == EAGAIN || errno == EINTR)))
        return;
    dropLingering();
    // Same bookkeeping as the errorOccurred handler in useDataSocket.
    mDataClosedByClient = true;
    mCommandsAtDataEnd = int(mReceived.size());
    runActions();
}

void FakeFtpServer::dropLingering()
{
    // Callable when nothing lingers; mLingering -1 marks that state.
    delete mLingeringNotifier;
    mLingeringNotifier = nullptr;
    if (mLingering >= 0)
        ::close(mLingering);
    mLingering = -1;
}

void FakeFtpServer::readData()
{
    // Sockets replaced by useDataSocket were disconnected from this, so only the current data
    // socket arrives here.
    if (auto *socket = qobject_cast<QTcpSocket *>(sender()))
        mDataReceived += socket->readAll();
}

void FakeFtpServer::repeatOnce()
{
    QAbstractSocket *socket = mRepeat.kind == Action::Kind::Repeat ? static_cast<QAbstractSocket *>(mControl.data())
                                                                   : mData.data();
    // Repeat on the control connection stops for good once the connection is gone. DataRepeat
    // keeps ticking until a data connection stands.
    if (mRepeat.kind == Action::Kind::Repeat && (!socket || socket->state() != QAbstractSocket::ConnectedState)) {
        mRepeatTimer.stop();
        return;
    }
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // With an interval, each tick writes one copy of the bytes.
    if (mRepeat.milliseconds > 0) {
        socket->write(mRepeat.data);
        return;
    }
    // As fast as the client takes it, without piling up here.
    if (socket->bytesToWrite() < 64 * 1024)
        socket->write(mRepeat.data.repeated(qMax(qsizetype(1), 16 * 1024 / qMax(qsizetype(1), mRepeat.data.size()))));
}

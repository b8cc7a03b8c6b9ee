// The session's side of data connections: the addresses PASV and PORT
// name, the steps every machine runs to set up a connection, and the end of
// a transfer, where the server's closing reply and the data connection's
// end meet.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpdatasocket.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The framework's NthField: the count-th field of text split at separator
// (counting from 1), "" when there are fewer.
QString nthField(const QString &text, QChar separator, int count)
{
    const QStringList fields = text.split(separator);
    return count >= 1 && count <= fields.size() ? fields.at(count - 1) : QString();
}

// The number a text begins with (blanks before it allowed), cut toward
// zero; 0 when it begins with none. Far too large numbers stay far too
// large rather than wrapping into a port.
qint64 leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = std::trunc(match.captured(1).toDouble());
    constexpr double limit = 1e12;
    return qint64(qBound(-limit, value, limit));
}

} // namespace

qint64 FTPSessionClass::CalculatePassivePort(const QString &reply)
{
    QString inner = nthField(reply, QLatin1Char('('), 2);
    inner = nthField(inner, QLatin1Char(')'), 1);
    const qint64 low = leadingNumber(nthField(inner, QLatin1Char(','), 6));
    const qint64 high = leadingNumber(nthField(inner, QLatin1Char(','), 5));
    return high * 256 + low;
}

QString FTPSessionClass::BuildPortString() const
{
    if (!mCommandSocket || mCommandSocket->state() != QAbstractSocket::ConnectedState)
        return QString();
    bool isIPv4 = false;
    const quint32 address = mCommandSocket->localAddress().toIPv4Address(&isIPv4);
    if (!isIPv4)
        return QString();
    QString text = QHostAddress(address).toString();
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QLatin1Char(',') + QString::number(DataPort / 256) + QLatin1Char(',')
           + QString::number(DataPort % 256);
}

bool FTPSessionClass::CalcSetPassivePort(const QString &reply)
{
    const qint64 port = CalculatePassivePort(reply);
    if (port < 1 || port > 65535) {
        EndFTPSession(QStringLiteral("Error: The server's passive mode reply names no usable data port: ") + reply);
        return false;
    }
    return SetPassivePort(port);
}

bool FTPSessionClass::SetPassivePort(qint64 port)
{
    if (!mCommandSocket || !mDataSocket || mCommandSocket->state() != QAbstractSocket::ConnectedState) {
        EndFTPSession(QStringLiteral("Connection Lost."));
        return false;
    }
    if (port < 1 || port > 65535) {
        EndFTPSession(QStringLiteral("Error: The data port ") + QString::number(port) + QStringLiteral(" is not valid."));
        return false;
    }
    // The server the control connection reached, whatever address the 227
    // names: a server must not be able to send the client elsewhere. A
    // socket that has carried TLS is not connected again either: its TLS
    // state outlives abort(), and a late event of the old session then
    // runs on freed TLS data (a crash after an upload). The same fresh
    // socket that an accepted connection gets serves here.
    dataSocketForAccept()->connectPassive(mCommandSocket->peerAddress(), quint16(port));
    return true;
}

bool FTPSessionClass::listenForData()
{
    if (endWithoutControl())
        return false;
    if (!mCommandSocket || !mDataSocket || mCommandSocket->state() != QAbstractSocket::ConnectedState) {
        EndFTPSession(QStringLiteral("Connection Lost."));
        return false;
    }
    bool isIPv4 = false;
    const quint32 local = mCommandSocket->localAddress().toIPv4Address(&isIPv4);
    if (!isIPv4) {
        // PORT can only name an IPv4 address.
        EndFTPSession(QStringLiteral(
            "Error: Active mode needs an IPv4 connection to the server, and this one runs over IPv6; use passive mode."));
        return false;
    }
    // A port another program holds is passed over for the next one of the
    // range, until the range has been tried once.
    const qint64 rangeSize = mDataPortEnd - mDataPortStart + 1;
    const qint64 attempts = rangeSize >= 1 && rangeSize <= 65535 ? rangeSize : 1;
    QString reason;
    for (qint64 attempt = 0; attempt < attempts; ++attempt) {
        if (DataPort < 1 || DataPort > 65535) {
            EndFTPSession(QStringLiteral("Error: The data port ") + QString::number(DataPort)
                          + QStringLiteral(" is not valid."));
            return false;
        }
        const FTPDataSocket::ListenResult result =
            dataSocketForAccept()->listenActive(QHostAddress(local), quint16(DataPort), mCommandSocket->peerAddress(), &reason);
        if (result == FTPDataSocket::ListenResult::Listening)
            return true;
        if (result == FTPDataSocket::ListenResult::Failed)
            break;
        NextDataPort();
    }
    EndFTPSession(QStringLiteral("Error: No data port from ") + QString::number(mDataPortStart) + QStringLiteral(" to ")
                  + QString::number(mDataPortEnd) + QStringLiteral(" could be opened: ") + reason);
    return false;
}

FTPDataSocket *FTPSessionClass::dataSocketForAccept()
{
    if (mDataSocket->mode() == QSslSocket::UnencryptedMode)
        return mDataSocket;
    auto *fresh = new FTPDataSocket(this);
    fresh->adoptLocalSide(*mDataSocket);
    mDataSocket->detach();
    mDataSocket->closeTransfer();
    retire(mDataSocket);
    mDataSocket = fresh;
    return fresh;
}

void FTPSessionClass::openDataConnection()
{
    openDataConnection(DataConnectionSteps());
}

void FTPSessionClass::openDataConnection(const DataConnectionSteps &steps)
{
    if (PassiveMode)
        NextFTPStep(QString::fromLatin1(steps.passive), QStringLiteral("PASV"), steps.passiveStatus);
    else
        NextFTPStep(QString::fromLatin1(steps.active), QStringLiteral("NOOP"), QString());
}

bool FTPSessionClass::runDataConnectionSteps(const QString &line, qint64 code, const std::function<void()> &next)
{
    return runDataConnectionSteps(line, code, next, DataConnectionSteps());
}

bool FTPSessionClass::runDataConnectionSteps(const QString &line, qint64 code, const std::function<void()> &next,
                                             const DataConnectionSteps &steps)
{
    if (atStep(steps.passive)) {
        if (code != 227)
            failReply(line);
        else if (CalcSetPassivePort(line))
            next();
        return true;
    }
    if (atStep(steps.active)) {
        // Listening before PORT goes out: the server may connect as soon
        // as it has read the command.
        if (code != 200)
            failReply(line);
        else if (listenForData())
            NextFTPStep(QString::fromLatin1(steps.port), QStringLiteral("PORT ") + BuildPortString(),
                        steps.portStatus + QString::number(DataPort));
        return true;
    }
    if (atStep(steps.port)) {
        if (code == 200)
            next();
        else
            failReply(line);
        return true;
    }
    return false;
}

bool FTPSessionClass::runTransferEnd(const QString &line, qint64 code, const TransferSteps &steps,
                                     const std::function<void()> &complete)
{
    if (atStep(steps.command)) {
        if (code == 150 || code == 125) {
            if (mDataSocket)
                mDataSocket->serverAccepted();
        } else if (code == 226 || (steps.upload && code == 250)) {
            // Noted first: the data socket may end the transfer from inside
            // the calls below (the local file failing as it is read on or
            // committed), and the server, having answered, owes no reply to
            // an ABOR then.
            mTransferAnswered = true;
            // A server may skip the preliminary reply.
            if (mDataSocket) {
                mDataSocket->serverAccepted();
                mDataSocket->serverConfirmed();
            }
            if (!mOperationRunning)
                return true;
            NextFTPStep(QString::fromLatin1(steps.end), QStringLiteral("NOOP"), steps.endStatus);
        } else {
            failReply(line);
        }
        return true;
    }
    if (!atStep(steps.end))
        return false;
    if (code != 200) {
        // Not the local reply, but the server's, while the transfer it
        // confirmed finishes: a 421 as it closes the session, or a reply
        // out of step. Neither takes the transfer back.
        if (!outliveControlConnection(line))
            failReply(line);
        return true;
    }
    // The server's word alone is not enough: the data may still be on its
    // way, and a download's file on its way to the disk and into place.
    // The data socket's end brings the machine back here.
    if (!mDataSocket || !mDataSocket->transferComplete()) {
        mWaitingForTransferEnd = true;
        return true;
    }
    mWaitingForTransferEnd = false;
    mTransferAnswered = false;
    if (!mControlLost.isEmpty()) {
        const QString name = mDataSocket->GetFileName();
        switch (mDataSocket->transfer()) {
        case FTPDataSocket::Transfer::Download:
        case FTPDataSocket::Transfer::ResumedDownload:
            mCompletedWithoutControl = QStringLiteral("%1 was received whole and is in place.").arg(name);
            break;
        case FTPDataSocket::Transfer::Upload:
            mCompletedWithoutControl = QStringLiteral("%1 was sent whole, as the server confirmed.").arg(name);
            break;
        default:
            break;
        }
    }
    complete();
    return true;
}

bool FTPSessionClass::outliveControlConnection(const QString &reason)
{
    if (!mOperationRunning || !mTransferAnswered || !mWaitingForTransferEnd || !mDataSocket
        || mDataSocket->transfer() == FTPDataSocket::Transfer::None)
        return false;
    if (!mControlLost.isEmpty())
        return true;
    mControlLost = reason;
    // Whatever else comes on it belongs to no one: the server is closing
    // the session, or is out of step with it. The connection stays lost for
    // the operations that follow, which find it so.
    if (mCommandSocket) {
        mCommandSocket->reader().clear();
        mCommandSocket->abort();
    }
    return true;
}

bool FTPSessionClass::endWithoutControl()
{
    if (mControlLost.isEmpty())
        return false;
    // A QUIT would only have closed the session after the work was done.
    if (atStep("QUIT") && !mQuitSuccessText.isEmpty()) {
        EndFTPSession(mQuitSuccessText);
        return true;
    }
    QString text = QStringLiteral("Error: ") + mControlLost;
    if (!mCompletedWithoutControl.isEmpty()) {
        text += (text.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". "))
                + mCompletedWithoutControl;
    }
    // The loss is this ending's reason: it is not reported again.
    mControlLost.clear();
    mCompletedWithoutControl.clear();
    EndFTPSession(text);
    return true;
}

void FTPSessionClass::reportControlLost()
{
    if (mControlLost.isEmpty())
        return;
    const QString reason = mControlLost;
    mControlLost.clear();
    mCompletedWithoutControl.clear();
    if (std::shared_ptr<FTPStatusClass> status = FTPStatusInstance) {
        status->Session = this;
        status->Notice_FTP(QStringLiteral("The connection to the server was lost after the transfer: ") + reason);
    }
}

void FTPSessionClass::resetForOperation(FTPOperation operation)
{
    switch (operation) {
    case FTPOperation::GetDirList:
        DirectoryFileList.clear();
        CurrentDirectoryIndex = 0;
        break;
    case FTPOperation::GetDirListImmediate:
        DirectoryFileList.clear();
        break;
    default:
        break;
    }
}

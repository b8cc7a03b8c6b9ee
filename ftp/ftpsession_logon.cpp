// Log-on and log-off, and the steps every full session shares: the log-on
// after the greeting (with explicit TLS when asked for), the change to the
// server folder and the closing QUIT.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftpcommandsocket.h"

#include <QFileInfo>

bool FTPSessionClass::Logon()
{
    return startOperation(FTPOperation::Logon);
}

bool FTPSessionClass::Logoff()
{
    return startOperation(FTPOperation::Logoff);
}

void FTPSessionClass::ExecuteLogonSteps(const QString &line, qint64 code)
{
    runLogonSteps(line, code);
}

void FTPSessionClass::ExecuteLogoffSteps(const QString &line, qint64 code)
{
    if (!atStep("QUIT")) {
        failUnknownStep();
        return;
    }
    if (code == 221)
        EndFTPSession(QStringLiteral("Logoff Complete."));
    else
        failReply(line);
}

bool FTPSessionClass::runLogonSteps(const QString &line, qint64 code)
{
    if (atStep("CONNECT")) {
        // 120: the server will be ready shortly; its 220 follows.
        if (code == 120)
            return true;
        // Only 220 welcomes a client; 421 or 530 turn it away.
        if (code != 220) {
            failReply(line);
            return true;
        }
        if (line.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive))
            NT = true;
        if (FTPS)
            NextFTPStep(QStringLiteral("AUTH"), QStringLiteral("AUTH TLS"), QStringLiteral("\"Sending AUTH\""));
        else
            NextFTPStep(QStringLiteral("USER"), QStringLiteral("USER ") + ServerUserID, QStringLiteral("Send UserID"));
        return true;
    }
    // A refusal in the TLS steps ends the log-on: nothing, the password
    // least of all, goes out in clear text after TLS was asked for.
    if (atStep("AUTH")) {
        if (code == 234)
            startTls();
        else
            failReply(line, true);
        return true;
    }
    if (atStep("PBSZ")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PROT"), QStringLiteral("PROT P"), QStringLiteral("Sending PROT"));
        else
            failReply(line, true);
        return true;
    }
    if (atStep("PROT")) {
        if (code == 200) {
            mDataProtection = true;
            NextFTPStep(QStringLiteral("USER"), QStringLiteral("USER ") + ServerUserID, QStringLiteral("Send UserID"));
        } else {
            failReply(line, true);
        }
        return true;
    }
    if (atStep("USER")) {
        if (code == 331)
            NextFTPStep(QStringLiteral("PASS"), QStringLiteral("PASS ") + ServerPassword,
                        QStringLiteral("Send Password"));
        else if (code == 230)
            // Logged on without a password: none is sent.
            afterLogon();
        else
            failReply(line);
        return true;
    }
    if (atStep("PASS")) {
        if (code == 230)
            afterLogon();
        else
            failReply(line);
        return true;
    }
    return false;
}

bool FTPSessionClass::loadTrustedAuthorities(QString *errorText)
{
    mTrustedAuthorities.clear();
    if (TrustedCAFile.isEmpty())
        return true;
    if (QFileInfo(TrustedCAFile).isFile())
        mTrustedAuthorities = QSslCertificate::fromPath(TrustedCAFile, QSsl::Pem,
                                                        QSslCertificate::PatternSyntax::FixedString);
    if (mTrustedAuthorities.isEmpty()) {
        *errorText = QStringLiteral("Error: The trusted certificate authorities could not be read from ")
                     + TrustedCAFile + QLatin1Char('.');
        return false;
    }
    return true;
}

void FTPSessionClass::startTls()
{
    // The server agreed to TLS: anything it sent behind that line came in
    // clear text and could pose as a reply of the secured session.
    mCommandSocket->readIntoReader();
    if (!mCommandSocket->reader().pending().isEmpty()) {
        closeConnection();
        EndFTPSession(QStringLiteral("Error: The server sent clear text after agreeing to TLS."));
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.addCaCertificates(mTrustedAuthorities);
    // The session is kept, so that data connections can resume it.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    mTlsConfiguration = configuration;
    mCommandSocket->setSslConfiguration(configuration);
    mCommandSocket->setPeerVerifyName(ServerAddress);
    // The handshake runs with the event loop; encrypted() sends PBSZ, and
    // a handshake that never ends runs into the inactivity time-out.
    mCommandSocket->startClientEncryption();
}

QSslConfiguration FTPSessionClass::tlsConfiguration() const
{
    QSslConfiguration configuration = mTlsConfiguration;
    if (mCommandSocket)
        configuration.setSessionTicket(mCommandSocket->sslConfiguration().sessionTicket());
    return configuration;
}

void FTPSessionClass::afterLogon()
{
    if (mOperation == FTPOperation::Logon) {
        succeedOnSession(FTPStatusClass::connectedText());
        return;
    }
    const QString folder = GetServerDirectoryPathName();
    if (folder.isEmpty())
        NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
    else
        NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + folder,
                    QStringLiteral("Change directory to: ") + folder);
}

bool FTPSessionClass::runSessionPrologue(const QString &line, qint64 code)
{
    if (runLogonSteps(line, code))
        return true;
    if (!atStep("CWD"))
        return false;
    if (code == 250)
        NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
    else
        failReply(line);
    return true;
}

void FTPSessionClass::sendQuit(const QString &successText, const QString &statusText)
{
    mQuitSuccessText = successText;
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), statusText);
}

bool FTPSessionClass::runQuitStep(const QString &line, qint64 code)
{
    Q_UNUSED(line);
    Q_UNUSED(code);
    if (!atStep("QUIT"))
        return false;
    // The work is done; whatever the server answers to QUIT (or its
    // close, handled with the connection's events) ends with success.
    EndFTPSession(mQuitSuccessText);
    return true;
}

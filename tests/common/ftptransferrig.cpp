/*
 * Helpers for tests that move files against a real server. FtpTransferRig points a session at a
 * given FtpTestServer, in passive or active mode, plain or TLS, with a temporary local folder. The
 * free functions build the kind, passive and TLS data rows, read and write whole files, filter the
 * log for sent commands and build expected error texts.
 */
#include "ftptransferrig.h"

#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstring>

FtpTransferRig::FtpTransferRig(const FtpTestServer &server, bool passive, bool tls, const Factory &make)
    : FtpSessionRig(make)
{
    FTPSessionClass &s = session();
    // Host, account and port all come from the FtpTestServer interface, so the same rig works for
    // each kind; the authority file is set even without TLS.
    s.SetLoginInfo(server.host(), server.logOnUser(), server.logOnPassword());
    s.CommandPort = server.port();
    s.PassiveMode = passive;
    s.FTPS = tls;
    s.TrustedCAFile = TestCertificates::instance().authorityFile();
    s.SetLocalDirectoryPathName(local.path());
    // The program's log shows its first retrieval as a note of its own in
    // place of the command; here every command is to be seen as sent.
    log.retrievalClaimed = true;
}

bool FtpTransferRig::logOnTo(const QString &folder)
{
    // The log-on and the change of folder each run to their end before the next step. If either
    // fails, false is returned and the outcome is left in the spy.
    if (!run(session().Logon()) || !lastSuccess())
        return false;
    session().SetServerDirectoryPathName(folder);
    return run(session().ChangeDir()) && lastSuccess();
}

QString FtpTransferRig::localPath(const QString &name) const
{
    return QDir(local.path()).filePath(name);
}

QStringList FtpTransferRig::localFiles() const
{
    // Hidden and system entries are listed too, so a stray dot-file a transfer left behind is not
    // missed.
    return QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    // The "<unreadable>" marker differs from any empty content, so a missing file does not compare
    // equal to an expected empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeWholeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList sentCommands(const RecordingFtpLog &log, const QStringList &verbs)
{
    QStringList commands;
    for (const QString &text : log.texts()) {
        // Matches on the first word only. With verbs {"RETR"}, "RETR a.bin" is kept and "RETRY x"
        // is not.
        if (verbs.contains(text.section(QLatin1Char(' '), 0, 0)))
            commands.append(text);
    }
    return commands;
}

void addModeColumns()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
}

QByteArray modeTag(FtpServerKind kind, bool passive, bool tls)
{
    // Example: (Vsftpd, false, true) gives "vsftpd, active, TLS"; pyftpdlib rows carry no server
    // prefix, as in "passive".
    const char *server = kind == FtpServerKind::Vsftpd     ? "vsftpd, "
                         : kind == FtpServerKind::PureFtpd ? "pure-ftpd, "
                                                           : "";
    return QByteArray(server) + (passive ? "passive" : "active") + (tls ? ", TLS" : "");
}

void addTransferModes(bool withVsftpd)
{
    addModeColumns();
    QList<FtpServerKind> kinds{FtpServerKind::Pyftpdlib};
    if (withVsftpd)
        kinds.append(FtpServerKind::Vsftpd);
    for (FtpServerKind kind : kinds) {
        // For each kind the rows come in this order: plain passive, plain active, TLS passive, TLS
        // active. Pure-ftpd is never added here.
        for (bool tls : {false, true}) {
            for (bool passive : {true, false})
                QTest::newRow(modeTag(kind, passive, tls).constData()) << kind << passive << tls;
        }
    }
}

QString localWriteError(const QString &name, int error)
{
    // strerror gives the C library's text for the errno value, which is decoded from the local
    // encoding.
    return QStringLiteral("Error writing local file: ") + name + QStringLiteral(". ")
           + QString::fromLocal8Bit(std::strerror(error));
}

QString makeWritableFolder(const QString &root, const QString &name)
{
    QString folder = QStringLiteral("incoming/") + name;
    // Commas and blanks both become underscores. mkpath also makes incoming if it is absent.
    folder.replace(QLatin1Char(','), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    QDir(root).mkpath(folder);
    return folder;
}

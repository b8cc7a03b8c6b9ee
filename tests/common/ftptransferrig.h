#pragma once

#include "ftpaccountservers.h"
#include "ftptestserver.h"
#include "ftpsessionrig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A session set up for the account of one of the FtpAccountServers, with a
// local folder of its own, for tests that move files.
struct FtpTransferRig : FtpSessionRig
{
    FtpTransferRig(const FtpTestServer &server, bool passive, bool tls, const Factory &make = {});

    // Logs on and changes to folder; false when either failed.
    bool logOnTo(const QString &folder);
    QString localPath(const QString &name) const;
    // Files of the local folder, hidden and temporary ones included.
    QStringList localFiles() const;

    QTemporaryDir local;
};

// The commands the log shows as sent, with their arguments, for the verbs
// given.
QStringList sentCommands(const RecordingFtpLog &log, const QStringList &verbs);
// The data columns "kind", "passive" and "tls" with a row for each of the
// four modes against pyftpdlib, and against vsftpd as well when asked for.
void addTransferModes(bool withVsftpd = false);
// Those columns alone, and the name of a mode's row ("vsftpd, active, TLS").
void addModeColumns();
QByteArray modeTag(FtpServerKind kind, bool passive, bool tls);
// A row for each case (a struct with a tag) against one server in one
// mode, after addModeColumns and the cases' own columns; addCase(row,
// item) adds the case's values to its row.
template<typename Case, typename AddCase>
void addModeRows(FtpServerKind kind, bool passive, bool tls, const QList<Case> &cases, AddCase addCase)
{
    for (const Case &item : cases)
        addCase(QTest::addRow("%s, %s", modeTag(kind, passive, tls).constData(), item.tag) << kind << passive << tls,
                item);
}
// The same in each of the four modes against pyftpdlib and vsftpd.
template<typename Case, typename AddCase>
void addModeRows(const QList<Case> &cases, AddCase addCase)
{
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        for (bool tls : {false, true}) {
            for (bool passive : {true, false})
                addModeRows(kind, passive, tls, cases, addCase);
        }
    }
}
// A fresh folder below root's writable "incoming" folder, named after name
// (blanks and commas made "_"); its path relative to root.
QString makeWritableFolder(const QString &root, const QString &name);

// Whole files, for setting up and comparing; "<unreadable>" for a file that
// cannot be read.
QByteArray readWholeFile(const QString &path);
bool writeWholeFile(const QString &path, const QByteArray &data);

// The text a download ends with when its local file fails for the system's
// error number error.
QString localWriteError(const QString &name, int error);

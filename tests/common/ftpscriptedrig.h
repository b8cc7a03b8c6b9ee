#pragma once

#include "fakeftpserver.h"
#include "ftpsessionrig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

// A session logged on to the scripted server as "zev", which answers USER,
// PASS, PWD ("/pub"), PASV and PORT; tests add the reactions of the command
// they look at.
struct FtpScriptedRig : FtpSessionRig
{
    explicit FtpScriptedRig(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

    bool logOn() { return run(session().Logon()) && lastSuccess(); }
    // Explicit TLS on the control and data connections, the server with
    // the trusted test certificate, the session trusting its authority.
    void useTls();
    // The commands received after the log-on.
    QStringList sentAfterLogOn() const { return fake.received().mid(2); }
    // A short Unix listing: a folder, a file with a blank in its name, a link.
    static QByteArray listing();

    FakeFtpServer fake;
    bool listening = false;
};

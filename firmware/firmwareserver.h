#pragma once

#include <QString>
#include <QUrl>

// The address of the maker's firmware server: a preferences setting that
// holds an ftp:// URL (the tests point it at their own server). The
// firmware files and the release notes lie in the folder "ZEV/firmware/"
// below the URL's path.
namespace FirmwareServer {

// The preferences key and the value used when the file has none. The
// default names no real host, so an unset address fails at once with a
// clear error instead of waiting for a connection time-out.
QString prefName();
QString defaultAddress();

// The setting's text as read at start-up and written at close.
extern QString m_Address;

// The password the program's own FTP routines give with the anonymous
// log-on: a setting of its own. Servers ask for an e-mail address by
// custom only, so the default is a neutral placeholder naming nobody.
QString passwordPrefName();
QString defaultAnonymousPassword();
extern QString m_AnonymousPassword;

// The server's firmware folder for an address. An invalid URL is
// returned, with a reason, when the address is not an ftp:// URL with a
// host and without user information, query or fragment.
QUrl folderUrl(const QString &address, QString *errorText = nullptr);
// A file in that folder. The name is one path segment put in literally:
// characters that mean something in a URL are percent-encoded, and a name
// holding "/" or naming "." or ".." gives an invalid URL.
QUrl fileUrl(const QUrl &folder, const QString &name);

// Restores the value it has at program start (used by tests).
void reset();

} // namespace FirmwareServer

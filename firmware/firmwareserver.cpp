/*
 * Holds the firmware server settings and builds folder and file URLs from the address. folderUrl
 * checks the address and appends the firmware folder path, and fileUrl adds one name to a folder.
 * The two settings are plain globals that start from the defaults and that reset restores.
 */
#include "firmware/firmwareserver.h"

namespace FirmwareServer {

QString prefName()
{
    return QStringLiteral("FirmwareServer");
}

QString defaultAddress()
{
    return QStringLiteral("ftp://ftp.example.invalid");
}

QString m_Address = defaultAddress();

QString passwordPrefName()
{
    return QStringLiteral("FirmwareServerPassword");
}

QString defaultAnonymousPassword()
{
    return QStringLiteral("guest@example.invalid");
}

QString m_AnonymousPassword = defaultAnonymousPassword();

QUrl folderUrl(const QString &address, QString *errorText)
{
    // StrictMode leaves a malformed address invalid instead of repairing it, so the address fails
    // the check below.
    const QUrl base(address.trimmed(), QUrl::StrictMode);
    QString problem;
    if (!base.isValid() || base.scheme() != QLatin1String("ftp"))
        problem = QStringLiteral("it is not an ftp:// address");
    else if (base.host().isEmpty())
        problem = QStringLiteral("it names no host");
    else if (!base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment())
        problem = QStringLiteral("it may hold only a host, a port and a folder");
    if (!problem.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("The firmware server address \"%1\" cannot be used: %2.").arg(address, problem);
        return QUrl();
    }
    QUrl folder = base;
    QString path = base.path(QUrl::FullyDecoded);
    // Example: the path "/pub//" becomes "/pub", so the folder path is appended with a single
    // separator; an empty path gives the folder path alone.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    folder.setPath(path + QStringLiteral("/ZEV/firmware/"), QUrl::DecodedMode);
    return folder;
}

QUrl fileUrl(const QUrl &folder, const QString &name)
{
    if (!folder.isValid() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QUrl();
    QUrl url = folder;
    // A folder from folderUrl ends in '/', so the name becomes its last path segment.
    url.setPath(folder.path(QUrl::FullyDecoded) + name, QUrl::DecodedMode);
    return url;
}

void reset()
{
    m_Address = defaultAddress();
    m_AnonymousPassword = defaultAnonymousPassword();
}

} // namespace FirmwareServer

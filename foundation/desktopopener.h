#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Hands a file or URL to the desktop's opener program and watches it
// without holding up the program: the opener is started and the call
// returns; its exit status arrives later through the event loop.
//
// The opener (xdg-open) ends with status 0 once the desktop has taken the
// file, and with another status when it could not (3: no application for
// it). Some desktops keep it running as long as the application it started;
// it is then left running, also when the program ends, because ending it
// would close what the user opened.
class DesktopOpener
{
public:
    using Failed = std::function<void(const QString &reason)>;

    // The opener the program uses: the program, then any arguments that go
    // before the file or URL.
    static QStringList defaultCommand();

    // Runs command with target as its last argument. When the opener
    // cannot be started, ends with a status other than 0 or crashes, failed
    // is called with the reason, from the event loop, after this call has
    // returned, and not when context (if one is given) is gone by then.
    static void open(const QStringList &command, const QString &target, const QObject *context, Failed failed);

    // Openers started and not yet ended (a failure they met is reported
    // by the time they count as ended).
    static int running();

    // Calls failed with reason on a later turn of the event loop, unless
    // context (if one is given) is gone by then: how a failure that is
    // known at once is still reported after the call that met it.
    static void reportLater(const QObject *context, Failed failed, const QString &reason);

    // The reason given for an opener that ended with status, having said
    // output last (empty when it said nothing).
    static QString exitReason(const QString &program, int status, const QString &output);
};

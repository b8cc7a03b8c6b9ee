// ftpdownloadchild: one download with the FTP library, in a process of its
// own, for the tests that need it elsewhere than in their own process: a
// process killed in the middle of a download, a download that the test's
// sweep of its folder runs beside, a download run by a user who is not
// root. Plain FTP, passive mode.
//
// Usage: ftpdownloadchild <host> <port> <user> <password> <server folder>
//                         <name> <local folder>
// Prints "progress <bytes>" as the data comes and, at the end,
// "ended <1|0> <text>"; exits 0 once the download has ended, 2 on wrong
// arguments.

#include "ftp/ftplogsink.h"
#include "ftp/ftpsessionclass.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

class QuietLog : public FTPLogSink
{
public:
    void writeLine(const QString &, bool) override {}
    void markDone() override {}
    void markError() override {}
    QString firmwareServerHost() const override { return QString(); }
    QString firmwareFolder() const override { return QString(); }
    QString fetchedFileName() const override { return QString(); }
    bool claimFirstRetrieval() override { return false; }
};

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 7) {
        std::fputs("usage: ftpdownloadchild host port user password folder name local-folder\n", stderr);
        return 2;
    }
    QuietLog log;
    FTPSessionClass session(&log);
    session.SetLoginInfo(arguments.at(0), arguments.at(2), arguments.at(3));
    session.CommandPort = arguments.at(1).toInt();
    session.PassiveMode = true;
    session.SetLocalDirectoryPathName(arguments.at(6));

    int step = 0;
    QObject::connect(&session, &FTPSessionClass::progress, &session,
                     [](qint64 count) { say("progress " + QByteArray::number(count)); });
    QObject::connect(&session, &FTPSessionClass::finished, &session, [&](bool success, const QString &text) {
        if (!success || ++step == 3) {
            say("ended " + QByteArray(success ? "1 " : "0 ") + text.toUtf8());
            app.quit();
            return;
        }
        if (step == 1) {
            session.SetServerDirectoryPathName(arguments.at(4));
            session.ChangeDir();
        } else {
            session.AddFileName(arguments.at(5));
            session.GetSingleFile();
        }
    });
    session.Logon();
    return app.exec();
}

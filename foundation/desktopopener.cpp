#include "foundation/desktopopener.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// The opener's output is read only for the reason of a failure, so only its
// last few lines are kept, however much it writes while it runs.
constexpr qsizetype kKeptOutput = 4096;
constexpr qsizetype kLongestReason = 300;

int s_running = 0;

// What xdg-open's documented exit statuses mean.
QString statusMeaning(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("the request was not understood");
    case 2:
        return QStringLiteral("the file does not exist");
    case 3:
        return QStringLiteral("no application was found to open it");
    case 4:
        return QStringLiteral("the application could not open it");
    case 5:
        return QStringLiteral("the file could not be read");
    default:
        return QString();
    }
}

QString lastLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromLocal8Bit(*it).trimmed();
        if (!line.isEmpty())
            return line.left(kLongestReason);
    }
    return QString();
}

// failed, made to do nothing once context (if one was given) is gone.
DesktopOpener::Failed whileAlive(const QObject *context, DesktopOpener::Failed failed)
{
    const QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    return [guard, guarded, failed](const QString &reason) {
        if (failed && (!guarded || guard))
            failed(reason);
    };
}

} // namespace

void DesktopOpener::reportLater(const QObject *context, Failed failed, const QString &reason)
{
    QTimer::singleShot(0, [report = whileAlive(context, std::move(failed)), reason] { report(reason); });
}

int DesktopOpener::running()
{
    return s_running;
}

QStringList DesktopOpener::defaultCommand()
{
    return {QStringLiteral("xdg-open")};
}

QString DesktopOpener::exitReason(const QString &program, int status, const QString &output)
{
    QString reason = QStringLiteral("%1 ended with status %2").arg(QFileInfo(program).fileName()).arg(status);
    const QString meaning = statusMeaning(status);
    if (!meaning.isEmpty())
        reason += QStringLiteral(" (%1)").arg(meaning);
    if (!output.isEmpty())
        reason += QStringLiteral(": ") + output;
    return reason;
}

void DesktopOpener::open(const QStringList &command, const QString &target, const QObject *context, Failed failed)
{
    const QString program = command.value(0);
    if (program.isEmpty()) {
        reportLater(context, std::move(failed), QStringLiteral("No program is set to open files with."));
        return;
    }
    // Owned by nobody until it has ended: it is left behind, not killed,
    // when the program ends first.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(command.mid(1) << target);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto output = std::make_shared<QByteArray>();
    const QString name = QFileInfo(program).fileName();

    // The end of the opener, with the reason of its failure (empty when it
    // opened the file), told on a turn of its own: the report may show a
    // box, which must not run inside the process object's signal nor
    // inside the caller's call. The process object goes with it.
    auto ended = [process, report = whileAlive(context, std::move(failed))](const QString &reason) {
        QTimer::singleShot(0, [process, report, reason] {
            delete process;
            --s_running;
            if (!reason.isEmpty())
                report(reason);
        });
    };

    QObject::connect(process, &QProcess::readyRead, process, [process, output] {
        output->append(process->readAll());
        if (output->size() > kKeptOutput)
            output->remove(0, output->size() - kKeptOutput);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, ended, program, name](int status, QProcess::ExitStatus exit) {
                         output->append(process->readAll());
                         if (exit == QProcess::CrashExit)
                             ended(QStringLiteral("%1 stopped unexpectedly.").arg(name));
                         else if (status != 0)
                             ended(exitReason(program, status, lastLine(*output)));
                         else
                             ended(QString());
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, ended, name](QProcess::ProcessError error) {
        // A process that never started sends no finished signal.
        if (error == QProcess::FailedToStart)
            ended(QStringLiteral("%1 could not be started: %2").arg(name, process->errorString()));
    });
    ++s_running;
    process->start();
}

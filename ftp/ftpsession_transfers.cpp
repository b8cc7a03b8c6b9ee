// What the file transfers, deletes and renames share: their entries, the
// check of the queued names before anything is sent, the step from one name
// to the next in a full session, and the reading of a SIZE reply.

#include "ftp/ftpsessionclass.h"

#include "ftp/ftppaths.h"

#include <QRegularExpression>

bool FTPSessionClass::GetSingleFile()
{
    return startOperation(FTPOperation::GetSingleFile);
}

bool FTPSessionClass::StartGetFile()
{
    return startOperation(FTPOperation::GetFile);
}

bool FTPSessionClass::RestartGetSingleFile()
{
    return startOperation(FTPOperation::RestartGetSingleFile);
}

bool FTPSessionClass::PutSingleFile()
{
    return startOperation(FTPOperation::PutSingleFile);
}

bool FTPSessionClass::StartPutFile()
{
    return startOperation(FTPOperation::PutFile);
}

bool FTPSessionClass::RestartPutSingleFile()
{
    return startOperation(FTPOperation::RestartPutSingleFile);
}

bool FTPSessionClass::DeleteSingleFile()
{
    return startOperation(FTPOperation::DeleteSingleFile);
}

bool FTPSessionClass::StartDeleteFile()
{
    return startOperation(FTPOperation::DeleteFile);
}

bool FTPSessionClass::RenameSingleFile()
{
    return startOperation(FTPOperation::RenameSingleFile);
}

bool FTPSessionClass::StartRenameFile()
{
    return startOperation(FTPOperation::RenameFile);
}

bool FTPSessionClass::DeleteLocalFile(const QString &name, QString *errorText)
{
    return FTPPaths::DeleteLocalFile(mLocalDirectory, name, errorText);
}

bool FTPSessionClass::DeleteLocalFile(const QFileInfo &item, QString *errorText)
{
    return item.filePath().isEmpty() || FTPPaths::DeleteLocalFile(item.absoluteFilePath(), errorText);
}

QString FTPSessionClass::startProblem(FTPOperation operation) const
{
    const qsizetype queued = mFileNames.Files.size();
    qsizetype taken = 0;
    switch (operation) {
    case FTPOperation::GetSingleFile:
    case FTPOperation::RestartGetSingleFile:
    case FTPOperation::PutSingleFile:
    case FTPOperation::RestartPutSingleFile:
    case FTPOperation::DeleteSingleFile:
        taken = 1;
        break;
    case FTPOperation::RenameSingleFile:
        taken = 2;
        break;
    case FTPOperation::GetFile:
    case FTPOperation::PutFile:
    case FTPOperation::DeleteFile:
        taken = qMax<qsizetype>(queued, 1);
        break;
    case FTPOperation::RenameFile:
        // Pairs only: a name without its partner would go out as an empty
        // RNTO after the other pairs had been renamed.
        if (queued % 2 != 0)
            return QStringLiteral("Error: Renames take pairs of names (the new name queued first, then the "
                                  "present one), and %1 names are queued. Nothing was sent.")
                .arg(queued);
        taken = qMax<qsizetype>(queued, 2);
        break;
    default:
        return QString();
    }
    if (queued < taken) {
        return taken == 2 && operation == FTPOperation::RenameSingleFile
                   ? QStringLiteral("Error: A rename needs two queued names (the new name first, then the "
                                    "present one). Nothing was sent.")
                   : QStringLiteral("Error: No file name is queued. Nothing was sent.");
    }
    // Only the names this operation takes are its business; they must each
    // be a plain name, so that none can reach another folder, here or on
    // the server, or end the command it is sent in.
    FTPFileNameList names;
    names.Files = mFileNames.Files.mid(queued - taken);
    QString error;
    if (!names.CheckFileNames(&error))
        return QStringLiteral("Error: ") + error;
    return QString();
}

void FTPSessionClass::nextNameOrQuit(const QString &successText, const char *step, bool dataConnection)
{
    if (GetFileCount() < 0) {
        sendQuit(successText);
        return;
    }
    // The next data connection offers the next port: the server may still
    // hold the last one.
    if (dataConnection && !PassiveMode)
        NextDataPort();
    NextFTPStep(QString::fromLatin1(step), QStringLiteral("NOOP"), QString());
}

bool FTPSessionClass::sizeFromReply(const QString &line, qint64 *size)
{
    // "213", one or more blanks and the length in decimal digits, nothing
    // else: a reply in any other form gives no length, rather than a wrong
    // one read from its first number.
    static const QRegularExpression pattern(QStringLiteral("^213 +(\\d{1,18}) *$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    *size = match.captured(1).toLongLong(&ok);
    return ok;
}

bool FTPSessionClass::runStepOn(const char *step, const QString &line, qint64 code, qint64 accepted,
                                const std::function<void()> &next)
{
    if (!atStep(step))
        return false;
    if (code == accepted)
        next();
    else
        failReply(line);
    return true;
}

void FTPSessionClass::sendTransferType()
{
    NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                QStringLiteral("Change transfer type."));
}

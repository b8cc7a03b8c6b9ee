/*
 * Holds the table of FTP operations, one row for each operation but None, and answers lookups on
 * it. begin and end expose the rows in table order for callers that walk them. info and fromName
 * search the rows linearly, by operation or by case-insensitive type name, and name reads a row's
 * name through info. A lookup that finds no row yields the kNone row or FTPOperation::None rather
 * than failing.
 */
#include "ftp/ftpoperation.h"

#include <iterator>

namespace FTPOperations {

namespace {

using K = Kind;
using O = FTPOperation;

// The row order is the order begin and end give. Each row gives the operation, its type name, its
// kind, the step its machine starts in and its start text.
const Info kOperations[] = {
    {O::AbortTransfer, "AbortTransfer", K::OnSession, "START", "Aborting File Transfer"},
    {O::ChangeDir, "ChangeDir", K::OnSession, "START", "Send Change Directory Command"},
    {O::ParentDir, "ParentDir", K::OnSession, "START", "Send Change Directory Command"},
    {O::PutDir, "PutDir", K::FullSession, "GETFILES", "Start Put Directory Sequence"},
    {O::PutDirImmediate, "PutDirImmediate", K::OnSession, "GETFILES", "Start Put Directory Sequence"},
    {O::PutFile, "PutFile", K::FullSession, "CONNECT", "Start Put File Sequence"},
    {O::PutSingleFile, "PutSingleFile", K::OnSession, "START", "Send Put Single File Command"},
    {O::RestartPutSingleFile, "RestartPutSingleFile", K::OnSession, "START",
     "Send Restart Put Single File Command"},
    {O::GetDirList, "GetDirList", K::FullSession, "CONNECT", "Start Get Directory List Sequence"},
    {O::GetDirListImmediate, "GetDirListImmediate", K::OnSession, "START", "Send Get Directory List Command"},
    {O::GetFile, "GetFile", K::FullSession, "CONNECT", "Start Get File Sequence"},
    {O::GetSingleFile, "GetSingleFile", K::OnSession, "START", "Send Get Single File Command"},
    {O::RestartGetSingleFile, "RestartGetSingleFile", K::OnSession, "START",
     "Send Restart Get Single File Command"},
    {O::GetDir, "GetDir", K::FullSession, "CONNECT", "Start Get Directory Sequence"},
    {O::GetDirImmediate, "GetDirImmediate", K::OnSession, "Start", "Start Get Directory Sequence"},
    {O::DeleteFile, "DeleteFile", K::FullSession, "CONNECT", "Start Delete File Sequence"},
    {O::DeleteSingleFile, "DeleteSingleFile", K::OnSession, "START", "Send Delete Single File Command"},
    {O::DeleteDir, "DeleteDir", K::FullSession, "CONNECT", "Start Delete Directory Sequence"},
    {O::DeleteDirImmediate, "DeleteDirImmediate", K::OnSession, "START", "Start Delete Directory Sequence"},
    {O::RemoveDir, "RemoveDir", K::OnSession, "START", "Send Remove Directory Command"},
    {O::MakeDir, "MakeDir", K::OnSession, "START", "Send Make Directory Command"},
    {O::RenameFile, "RenameFile", K::FullSession, "CONNECT", "Start Rename File Sequence"},
    {O::RenameSingleFile, "RenameSingleFile", K::OnSession, "START", "Send Rename Single File Command"},
    {O::ChmodSingleFile, "ChmodSingleFile", K::OnSession, "START", "Send Change Mode Command"},
    {O::GetWorkingDir, "GetWorkingDir", K::OnSession, "START", "Send Print Working Directory Command"},
    {O::Logon, "Logon", K::OpensSession, "CONNECT", ""},
    {O::Logoff, "Logoff", K::OnSession, "QUIT", "Send Logoff Command"},
    {O::GetSystemInfo, "GetSystemInfo", K::OnSession, "START", "Send Get System Info Command"},
    {O::GetStatus, "GetStatus", K::OnSession, "START", "Send Get Status Command"},
    {O::SITECommand, "SITECommand", K::OnSession, "START", "Send FTP SITE command "},
    {O::DirectCommand, "DirectCommand", K::OnSession, "START", "Send FTP Direct Command "},
};

// Returned by info for None or for any operation without a row, so callers always get a valid
// reference, with empty strings.
const Info kNone{O::None, "", K::OnSession, "", ""};

} // namespace

const Info *begin()
{
    return std::begin(kOperations);
}

const Info *end()
{
    return std::end(kOperations);
}

const Info &info(FTPOperation operation)
{
    // A linear scan; the first row whose operation matches wins.
    for (const Info &row : kOperations) {
        if (row.operation == operation)
            return row;
    }
    return kNone;
}

FTPOperation fromName(const QString &name)
{
    for (const Info &row : kOperations) {
        // Compared without regard to case, so "getfile" and "GETFILE" both give GetFile; an empty
        // name matches no row, since no row's name is empty.
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.operation;
    }
    return O::None;
}

QString name(FTPOperation operation)
{
    // Goes through info, so None and any value without a row give kNone's empty name.
    return QLatin1String(info(operation).name);
}

} // namespace FTPOperations

#include "ftp/ftpstalereplies.h"

#include <algorithm>
#include <iterator>

namespace {

// The 2xx completions each command the session sends can get (a 0 ends
// the list); a command not named here (SITE, a user's own) can get any.
// Only 2xx matters: ABOR's answer is told apart from the next command's
// by these alone.
struct Completions
{
    const char *verb;
    int codes[4];
};

constexpr Completions kCompletions[] = {
    {"PORT", {200}}, {"EPRT", {200}}, {"TYPE", {200}}, {"MODE", {200}}, {"STRU", {200}},
    {"NOOP", {200}}, {"PBSZ", {200}}, {"PROT", {200}}, {"OPTS", {200}}, {"CWD", {200, 250}},
    {"CDUP", {200, 250}}, {"XCWD", {200, 250}}, {"XCUP", {200, 250}}, {"DELE", {250}}, {"RMD", {250}},
    {"XRMD", {250}}, {"RNTO", {250}}, {"MKD", {257}}, {"XMKD", {257}}, {"PWD", {257}},
    {"XPWD", {257}}, {"PASV", {227}}, {"EPSV", {229}}, {"SIZE", {213}}, {"MDTM", {213}},
    {"REST", {}}, {"RNFR", {}}, {"USER", {230}}, {"PASS", {230, 202}}, {"AUTH", {234}},
    {"SYST", {215}}, {"STAT", {211, 212, 213}}, {"FEAT", {211}}, {"HELP", {211, 214}},
    {"QUIT", {221}}, {"ABOR", {225, 226}}, {"RETR", {226, 250}}, {"STOR", {226, 250}},
    {"APPE", {226, 250}}, {"STOU", {226, 250}}, {"LIST", {226, 250}}, {"NLST", {226, 250}},
    {"MLSD", {226, 250}},
};

} // namespace

void FTPStaleReplies::abandoned()
{
    mOwed.push_back(true);
    // The transfer's command and its ABOR are no later commands.
    mLater = Later::None;
}

void FTPStaleReplies::sent(const QString &command)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const auto row = std::find_if(std::begin(kCompletions), std::end(kCompletions), [&verb](const Completions &entry) {
        return verb.compare(QLatin1String(entry.verb), Qt::CaseInsensitive) == 0;
    });
    if (row == std::end(kCompletions)) {
        mLater = Later::Unknown;
        mLaterCodes = nullptr;
    } else {
        mLater = Later::Known;
        mLaterCodes = row->codes;
    }
}

bool FTPStaleReplies::laterExpects(int code) const
{
    switch (mLater) {
    case Later::None:
        return false;
    case Later::Unknown:
        return true;
    case Later::Known:
        break;
    }
    for (int i = 0; i < 4 && mLaterCodes[i] != 0; ++i) {
        if (mLaterCodes[i] == code)
            return true;
    }
    return false;
}

bool FTPStaleReplies::take(int code)
{
    if (mOwed.empty())
        return false;
    const bool preliminary = code >= 100 && code < 200;
    const bool refusal = code >= 400 && code < 600;
    if (mOwed.front()) {
        if (preliminary)
            return true;
        if (code == 225) {
            // ABOR's answer: the server let the transfer go without one.
            mOwed.pop_front();
            return true;
        }
        if (code == 226 || code == 250 || refusal) {
            mOwed.front() = false;
            return true;
        }
    } else if ((code >= 200 && code < 300 && !laterExpects(code)) || refusal) {
        // With the transfer's answer in, a completion no later command can
        // get is ABOR's: some servers answer it with 200 or 250, outside the
        // protocol, and a session that took that for the next command's
        // answer would be one reply behind until a time-out. One the later
        // command can get is its own: the server gave the transfer and ABOR
        // one completion between them (and taking it would leave that
        // command waiting for a reply already read).
        mOwed.pop_front();
        return true;
    }
    mOwed.clear();
    mLater = Later::None;
    return false;
}

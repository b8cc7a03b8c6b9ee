#include "ftp/ftpstalereplies.h"

#include <algorithm>
#include <iterator>

namespace {

// The completions (2xx) and refusals (4xx, 5xx) each command the session
// sends can get, a 0 ending each list: RFC 959's command-reply table, RFC
// 2228's for AUTH, PBSZ and PROT, RFC 2428's for EPRT and EPSV, RFC 3659's
// for SIZE, MDTM and MLSD, RFC 2389's for FEAT and OPTS. Any command can get
// 421 (the server is closing the connection). Where real servers answer
// otherwise, the lists follow them: 200 for CWD and 250 for CDUP, 550 for a
// listing of a folder that is not there and for an upload refused, 425 for
// PASV and EPSV when no port is free (pure-ftpd), 530 for SIZE and MDTM
// before a log-on. A command not named here (SITE, a user's own) can get
// any answer but ABOR's own.
struct Answers
{
    const char *verb;
    int completions[4];
    int refusals[16];
};

constexpr Answers kAnswers[] = {
    {"USER", {230}, {530, 500, 501, 421}},
    {"PASS", {230, 202}, {530, 500, 501, 503, 421}},
    {"AUTH", {234}, {502, 504, 534, 431, 500, 501, 421}},
    {"PBSZ", {200}, {503, 530, 500, 501, 421}},
    {"PROT", {200}, {504, 536, 503, 534, 431, 500, 501, 421, 530}},
    {"CWD", {250, 200}, {500, 501, 502, 421, 530, 550}},
    {"XCWD", {250, 200}, {500, 501, 502, 421, 530, 550}},
    {"CDUP", {200, 250}, {500, 501, 502, 421, 530, 550}},
    {"XCUP", {200, 250}, {500, 501, 502, 421, 530, 550}},
    {"QUIT", {221}, {500, 421}},
    {"PORT", {200}, {500, 501, 421, 530}},
    {"EPRT", {200}, {500, 501, 522, 421, 530}},
    {"PASV", {227}, {425, 500, 501, 502, 421, 530}},
    {"EPSV", {229}, {425, 500, 501, 502, 522, 421, 530}},
    {"TYPE", {200}, {500, 501, 504, 421, 530}},
    {"MODE", {200}, {500, 501, 504, 421, 530}},
    {"STRU", {200}, {500, 501, 504, 421, 530}},
    {"REST", {}, {500, 501, 502, 421, 530}},
    {"RETR", {226, 250}, {425, 426, 451, 450, 550, 500, 501, 421, 530}},
    {"STOR", {226, 250}, {425, 426, 451, 551, 552, 532, 450, 452, 553, 550, 500, 501, 421, 530}},
    {"STOU", {226, 250}, {425, 426, 451, 551, 552, 532, 450, 452, 553, 550, 500, 501, 421, 530}},
    {"APPE", {226, 250}, {425, 426, 451, 551, 552, 532, 450, 550, 452, 553, 500, 501, 502, 421, 530}},
    {"LIST", {226, 250}, {425, 426, 451, 450, 550, 500, 501, 502, 421, 530}},
    {"NLST", {226, 250}, {425, 426, 451, 450, 550, 500, 501, 502, 421, 530}},
    {"MLSD", {226, 250}, {425, 426, 451, 450, 550, 500, 501, 502, 421, 530}},
    {"RNFR", {}, {450, 550, 500, 501, 502, 421, 530}},
    {"RNTO", {250}, {532, 553, 500, 501, 502, 503, 421, 530}},
    {"DELE", {250}, {450, 550, 500, 501, 502, 421, 530}},
    {"RMD", {250}, {500, 501, 502, 421, 530, 550}},
    {"XRMD", {250}, {500, 501, 502, 421, 530, 550}},
    {"MKD", {257}, {500, 501, 502, 421, 530, 550}},
    {"XMKD", {257}, {500, 501, 502, 421, 530, 550}},
    {"PWD", {257}, {500, 501, 502, 421, 550}},
    {"XPWD", {257}, {500, 501, 502, 421, 550}},
    {"ABOR", {225, 226}, {500, 501, 502, 421}},
    {"SYST", {215}, {500, 501, 502, 421}},
    {"STAT", {211, 212, 213}, {450, 500, 501, 502, 421, 530}},
    {"HELP", {211, 214}, {500, 501, 502, 421}},
    {"NOOP", {200}, {500, 421}},
    {"SIZE", {213}, {550, 500, 501, 502, 421, 530}},
    {"MDTM", {213}, {550, 500, 501, 502, 421, 530}},
    {"FEAT", {211}, {500, 502, 421}},
    {"OPTS", {200}, {451, 500, 501, 502, 421}},
};

const Answers *answersTo(const QString &verb)
{
    const auto row = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&verb](const Answers &entry) {
        return verb.compare(QLatin1String(entry.verb), Qt::CaseInsensitive) == 0;
    });
    return row == std::end(kAnswers) ? nullptr : row;
}

bool listed(const int *codes, int code)
{
    for (; *codes != 0; ++codes) {
        if (*codes == code)
            return true;
    }
    return false;
}

bool isCompletion(int code)
{
    return code >= 200 && code < 300;
}

bool isRefusal(int code)
{
    return code >= 400 && code < 600;
}

// A completion or refusal that ABOR can get. Some servers answer ABOR with
// 200 or 250, outside the protocol, so every completion counts.
bool aborCanGet(int code)
{
    static const Answers *const abor = answersTo(QStringLiteral("ABOR"));
    return isCompletion(code) || listed(abor->refusals, code);
}

} // namespace

void FTPStaleReplies::abandoned()
{
    mOwed.push_back(Owed::Transfer);
    // The transfer's command and its ABOR are no later commands.
    mLater = Later::None;
}

void FTPStaleReplies::sent(const QString &command)
{
    const Answers *row = answersTo(command.section(QLatin1Char(' '), 0, 0));
    mLater = row ? Later::Known : Later::Unknown;
    mLaterCompletions = row ? row->completions : nullptr;
    mLaterRefusals = row ? row->refusals : nullptr;
}

bool FTPStaleReplies::laterExpects(int code) const
{
    switch (mLater) {
    case Later::None:
        return false;
    case Later::Unknown:
        // Only ABOR and a transfer's command get 225 or 226, and the table
        // names them all.
        return code != 225 && code != 226;
    case Later::Known:
        break;
    }
    return (isCompletion(code) && listed(mLaterCompletions, code))
        || (isRefusal(code) && listed(mLaterRefusals, code));
}

bool FTPStaleReplies::answersAbor(int code) const
{
    if (mLater == Later::None)
        return isCompletion(code) || isRefusal(code);
    if (!aborCanGet(code))
        return false;
    if (isRefusal(code) && mOwed.front() == Owed::AborAfterRefusal)
        return true;
    // A session that took ABOR's 200 for the next command's answer would be
    // one reply behind until a time-out; one that took the waiting
    // command's own answer for ABOR's (the server gave the transfer and
    // ABOR one completion between them) would leave that command waiting
    // for an answer already read.
    return !laterExpects(code);
}

bool FTPStaleReplies::take(int code)
{
    if (mOwed.empty())
        return false;
    if (mOwed.front() == Owed::Transfer) {
        if (code >= 100 && code < 200)
            return true;
        if (code == 225) {
            // ABOR's answer: the server let the transfer go without one.
            mOwed.pop_front();
            return true;
        }
        if (code == 226 || code == 250) {
            mOwed.front() = Owed::AborAfterCompletion;
            return true;
        }
        if (isRefusal(code)) {
            mOwed.front() = Owed::AborAfterRefusal;
            return true;
        }
    } else if (answersAbor(code)) {
        mOwed.pop_front();
        return true;
    }
    mOwed.clear();
    mLater = Later::None;
    return false;
}

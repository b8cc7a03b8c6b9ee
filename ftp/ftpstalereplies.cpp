#include "ftp/ftpstalereplies.h"

namespace {

// A completion only one other command gets (system status and help, the
// greeting and goodbye, the passive addresses, log-on, AUTH, a path): the
// answer to the next command from a server that never answers ABOR.
bool answersAnotherCommand(int code)
{
    return (code >= 211 && code <= 215) || code == 220 || code == 221 || (code >= 227 && code <= 229)
        || (code >= 230 && code <= 232) || code == 234 || code == 257;
}

} // namespace

void FTPStaleReplies::abandoned()
{
    mOwed.push_back(true);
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
    } else if ((code >= 200 && code < 300 && !answersAnotherCommand(code)) || refusal) {
        // With the transfer's answer in, a completion is ABOR's: some
        // servers answer it with 200 or 250, outside the protocol, and a
        // session that took that for the next command's answer would be one
        // reply behind until a time-out.
        mOwed.pop_front();
        return true;
    }
    mOwed.clear();
    return false;
}

#include "ftp/ftpstalereplies.h"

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
    } else if (code == 225 || code == 226 || refusal) {
        mOwed.pop_front();
        return true;
    }
    mOwed.clear();
    return false;
}

#pragma once

#include <QString>

#include <deque>

// The replies a server still owes for transfers the session gave up on its
// own side (the local disk failed, the local file could not be read, a
// listing passed its bound) while the control connection stays open.
//
// After such a failure the session sends ABOR. The server then answers the
// transfer's command (426, or 226 when it had sent everything, perhaps after
// a 150 not read yet) and then ABOR (225 or 226, 200 or 250 from a server
// that bends the rules; 4xx or 5xx from a server that refuses it), in that
// order, and before it answers anything sent later. Those replies are taken
// here, so that none of them is read as the answer to a later command. A
// server that drops the transfer's answer answers ABOR with 225 alone ("no
// transfer in progress"); one that gives the transfer and ABOR one
// completion between them sends nothing more for ABOR.
//
// Which of the two a completion or refusal is, once the transfer's answer
// is in, the command sent since decides: while no later command waits,
// either is ABOR's. While one waits, a reply is ABOR's only when ABOR can
// get it (225, 226, a 200 or 250 from a server that bends the rules; 500,
// 501, 502, 421) and the waiting command cannot; any other is that
// command's own answer, and what was still owed is forgotten. So pure-ftpd's
// refusal of a CWD (550) after its one completion answers the CWD. One
// exception: a server that refused the transfer (426, 451) gave no
// completion that could stand for ABOR's answer too, and answers ABOR in
// its turn, so a refusal ABOR can get is ABOR's even when the waiting
// command could get it as well. A command the session does not know
// (SITE, a user's own) can get any answer but ABOR's 225 and 226.
//
// One per control connection: a new connection owes nothing.
class FTPStaleReplies
{
public:
    // A transfer whose command the server has not answered yet was given
    // up, and ABOR sent after it.
    void abandoned();
    // The session sent command (the whole line, without its line end):
    // its reply comes after whatever is owed. Every command but the ABOR
    // of abandoned() comes through here.
    void sent(const QString &command);
    bool pending() const { return !mOwed.empty(); }
    // True when the complete reply with this code is one of those owed (it
    // is then taken); false when it answers a later command. A reply that
    // cannot be one of them shows that the server sent none of what was
    // still owed: that is forgotten, so a server that never answers holds
    // nothing up.
    bool take(int code);

private:
    // The command sent since the last transfer was given up, while it waits
    // for its answer.
    enum class Later { None, Known, Unknown };
    // What a transfer given up still owes.
    enum class Owed {
        // The answer to its command, then ABOR's.
        Transfer,
        // ABOR's, once the transfer's command was answered with a
        // completion (which may have stood for both) or with a refusal.
        AborAfterCompletion,
        AborAfterRefusal,
    };
    // The later command waits, and code is a completion or refusal it can
    // get.
    bool laterExpects(int code) const;
    // With the transfer's answer in, the reply with code is ABOR's.
    bool answersAbor(int code) const;

    // Per transfer given up, oldest first.
    std::deque<Owed> mOwed;
    Later mLater = Later::None;
    // The completions and refusals the later command can get (Known), each
    // list ended by a 0.
    const int *mLaterCompletions = nullptr;
    const int *mLaterRefusals = nullptr;
};

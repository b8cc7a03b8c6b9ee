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
// Which of the two a completion is, once the transfer's answer is in, the
// command sent since decides: while it waits, a completion it can get is
// its own answer, and what was still owed is forgotten; one it cannot get
// (or any, while no later command waits) is ABOR's.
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
    // The later command waits, and code is a completion it can get.
    bool laterExpects(int code) const;

    // Per transfer given up, oldest first: true while the answer to its
    // command is owed. The answer to its ABOR is owed until it is taken.
    std::deque<bool> mOwed;
    Later mLater = Later::None;
    // The 2xx completions the later command can get (Known).
    const int *mLaterCodes = nullptr;
};

#pragma once

#include <QByteArray>
#include <QString>

// curl's exit status in words for the activity log: what the status means
// for a firmware server (for the statuses a user meets), and curl's own
// one-line message ("curl: (6) Could not resolve host: ...") when its
// output holds one.
namespace CurlExitStatus {

// The meaning of the status, e.g. "the server's host name was not found";
// empty for a status without one here.
QString meaning(int status);

// curl's message for this status in output (its error output, or its
// merged output), without the "curl: (N) " in front; the last one when
// there are several, empty when there is none.
QString messageIn(const QByteArray &output, int status);

// The status and what is known of it:
//   "6, the server's host name was not found (Could not resolve host: x)"
//   "6, the server's host name was not found"   (no message)
//   "35 (SSL connect error)"                     (no meaning)
//   "35"                                         (neither)
QString describe(int status, const QString &message);

} // namespace CurlExitStatus

#pragma once

#include <QtGlobal>

// The program's clocks and waits. Ticks (1/60 s) and microseconds count
// from program start; "let the event loop run" keeps handling events until
// the time has passed (QCoreApplication::processEvents(flags, ms) alone
// returns as soon as the queue is empty).
namespace Clock {

qint64 Ticks();
qint64 Microseconds();
qint64 Milliseconds();
// Lets the event loop run for ms milliseconds. User input stays queued
// while a device exchange runs, so that a click cannot start a second one.
void DoEvents(int ms);
// Sleeps the thread without handling events.
void Sleep(int ms);

} // namespace Clock

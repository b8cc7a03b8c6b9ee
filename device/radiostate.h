#pragma once

#include <QByteArray>
#include <QString>

// Finds out by short synchronous exchanges on the device's port whether a
// device answers, at which line speed, whether it runs its main firmware or
// waits in its boot loader, its firmware version and (through the EEPROM
// layer) its serial number. Results go to Globals: m_FirmwareStatus,
// m_dwBaudRate, m_strMcuVersion, m_dwMcuVersion, m_SerialNumber.
//
// The sensing blocks: no event runs while it probes (the serial-number read
// lets events run between its looks). A probe that gets no answer costs
// about 1.1 s, a pass that finds no speed about 4.5 s.
namespace RadioState {

// The last query's reply, stripped of its command letters.
extern QString strResult;
// The last version parsed: number (version x 100; 9999 unreadable) and text
// ("99.99" unreadable).
extern double dwVersionResult;
extern QString strVersionResult;

// Senses in up to 1 + retries attempts, 50 ms apart, and stops at the
// first that succeeds. An attempt is SenseStatus(1) followed, when it
// found a speed, by ReadFirmWareVersions(); it succeeds only when the
// serial number was read, so never in the boot loader. Returns the last
// attempt's result.
bool Refresh(int retries);

// Clears the state ("Unknown", speed 0, version 0 and "---"), finds the
// line speed and, at 38400 bit/s, tells the boot loader ("BootLoader")
// from the main firmware ("Main"); any other speed means "Main". False
// when no speed answered; the port is then back at the speed it had.
bool SenseStatus(int passes = 1);

// Probes 38400, 19200, 9600 and 4800 bit/s in passes (30 ms after each
// failed pass). Returns the answering speed, stored in
// Globals::m_dwBaudRate, or 0; after a failed search the port gets back
// the speed it had before.
double SenseBaudRate(int passes);

// One probe: sets the port to rateCode, writes ";" and ";;;;;", and takes
// a reply holding ';' (collected until then or about one second) as the
// device listening at rate. On success stores rate and sets found.
bool TestBaudRate(double rate, int rateCode, bool &found);

// Stores the state; for anything but "Main" and "BootLoader" (letter case
// ignored) also clears the speed and version. True for those two.
bool setStatus(const QString &state);

// In the state "Main": flushes, writes command, collects the reply until it
// ends with ';' (about one second at most), logs the reply (trace only) and
// leaves it in strResult stripped of the command's letters. False when the
// state is not "Main" (nothing sent), the write failed or no complete reply
// came in time.
bool SendReadCommand(const QByteArray &command);

// The time a trace line gives for a reply: whole milliseconds, rounded.
// A reply within half a millisecond reads "0": an empty place would look
// like a time that was never taken.
QString elapsedText(double milliseconds);

// Logs the command (trace only, in any state), runs SendReadCommand, then
// parses a five-character version ("01.34" -> 134 and "01.34"); another
// length gives 9999 and "99.99".
bool SendReadVersionCommand(const QByteArray &command);

// In the state "Main" reads the version into Globals ("N/A" and 9999 when
// the reply was unreadable; unchanged when none came), then the serial
// number. Returns whether the serial number was read.
bool ReadFirmWareVersions();

// The module values back to their start (tests).
void reset();

} // namespace RadioState

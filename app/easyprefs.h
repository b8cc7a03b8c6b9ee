#pragma once

#include <QString>
#include <QStringList>

// The preferences store: named text values, loaded once from a file of
// alternating name and value lines and rewritten whole at the end. Names are
// compared without regard to letter case and keep the case they first had;
// pairs the program does not know are kept and written back in their place.
// Every name and value is written back byte for byte as it was read, except
// a line end or a NUL inside a value, which become blanks.
namespace EasyPrefs {

// The largest preferences file read: the program's own file is a few KB.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// Sets the preferences file (fileName in the user's configuration folder)
// and appends its pairs; creates the file empty when there is none.
// A file that is there but cannot be used (unreadable, a folder or other
// non-file, a link to nothing, larger than kMaxFileSize, not UTF-8 text or
// holding a NUL) is refused: false with the reason, no pair is loaded, and
// WritePrefsFile leaves the file alone for the rest of the run, so that the
// user's settings are never replaced by defaults.
bool InitPrefFile(const QString &fileName, QString *errorText = nullptr);

QString GetPrefString(const QString &name, const QString &defaultValue);
// The stored value read with Val and cut toward zero.
qint64 GetPrefNumber(const QString &name, qint64 defaultValue);
// True exactly when the stored text is "true" in any letter case.
bool GetPrefBoolean(const QString &name, bool defaultValue);

void SetPrefString(const QString &name, const QString &value);
void SetPrefNumber(const QString &name, qint64 value);
void SetPrefBoolean(const QString &name, bool value);

// Replaces the file on disk by the pairs held. The new contents go to a
// temporary file that is renamed over the old one, so a failure leaves the
// old file as it was. Returns false with a reason when the file could not
// be written. After a refused file it writes nothing and returns true: the
// user was told at start-up.
bool WritePrefsFile(QString *errorText = nullptr);

// True when InitPrefFile refused the file in this run.
bool fileRefused();
// The absolute path of the preferences file; empty before InitPrefFile.
QString prefFilePath();
// Forgets every pair and the file (used by tests).
void Reset();

} // namespace EasyPrefs

#pragma once

#include <QString>
#include <QStringList>

// The preferences store: named text values, loaded once from a file of
// alternating name and value lines and rewritten whole at the end. Names are
// compared without regard to letter case and keep the case they first had;
// pairs the program does not know are kept and written back in their place.
namespace EasyPrefs {

// Sets the preferences file (fileName in the user's configuration folder)
// and appends its pairs; creates the file empty when there is none.
void InitPrefFile(const QString &fileName);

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
// be written.
bool WritePrefsFile(QString *errorText = nullptr);

// The absolute path of the preferences file; empty before InitPrefFile.
QString prefFilePath();
// Forgets every pair and the file (used by tests).
void Reset();

} // namespace EasyPrefs

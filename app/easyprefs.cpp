#include "app/easyprefs.h"

#include "app/atomicfile.h"
#include "app/basictext.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cmath>

namespace EasyPrefs {

namespace {

QString s_prefFile;
// Index 0 is the empty entry that is never matched or written; the pairs
// sit at 1 to n so that the two lists always have the same length.
QStringList s_prefNames{QString()};
QStringList s_prefItems{QString()};

int find(const QString &name)
{
    for (int i = 1; i < s_prefNames.size(); ++i) {
        if (s_prefNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString preferencesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

void InitPrefFile(const QString &fileName)
{
    const QString folder = preferencesFolder();
    QDir().mkpath(folder);
    s_prefFile = QDir(folder).absoluteFilePath(fileName);

    QFile file(s_prefFile);
    if (!file.exists()) {
        if (file.open(QIODevice::WriteOnly))
            file.close();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray contents = file.readAll();
    file.close();

    QList<QByteArray> lines = contents.split('\n');
    // A last line end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    for (int i = 0; i < lines.size(); i += 2) {
        s_prefNames.append(QString::fromUtf8(lines.at(i)));
        s_prefItems.append(i + 1 < lines.size() ? QString::fromUtf8(lines.at(i + 1)) : QString());
    }
}

QString GetPrefString(const QString &name, const QString &defaultValue)
{
    const int i = find(name);
    return i < 0 ? defaultValue : s_prefItems.at(i);
}

qint64 GetPrefNumber(const QString &name, qint64 defaultValue)
{
    const double value = BasicText::Val(GetPrefString(name, BasicText::Str(double(defaultValue))));
    if (!std::isfinite(value))
        return defaultValue;
    const double whole = std::trunc(value);
    if (whole >= 9.2e18 || whole <= -9.2e18)
        return defaultValue;
    return static_cast<qint64>(whole);
}

bool GetPrefBoolean(const QString &name, bool defaultValue)
{
    const QString text = GetPrefString(name, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void SetPrefString(const QString &name, const QString &value)
{
    const int i = find(name);
    if (i >= 0) {
        s_prefItems[i] = value;
    } else {
        s_prefNames.append(name);
        s_prefItems.append(value);
    }
}

void SetPrefNumber(const QString &name, qint64 value)
{
    SetPrefString(name, QString::number(value));
}

void SetPrefBoolean(const QString &name, bool value)
{
    SetPrefString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WritePrefsFile(QString *errorText)
{
    if (s_prefFile.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("The preferences file was never opened.");
        return false;
    }
    QByteArray contents;
    for (int i = 1; i < s_prefNames.size(); ++i) {
        // A value cannot hold a line end: it would split the pair.
        QString value = s_prefItems.at(i);
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        contents += s_prefNames.at(i).toUtf8() + '\n' + value.toUtf8() + '\n';
    }
    return AtomicFile::write(s_prefFile, contents, errorText);
}

QString prefFilePath()
{
    return s_prefFile;
}

void Reset()
{
    s_prefFile.clear();
    s_prefNames = QStringList{QString()};
    s_prefItems = QStringList{QString()};
}

} // namespace EasyPrefs

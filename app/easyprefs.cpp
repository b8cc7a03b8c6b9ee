#include "app/easyprefs.h"

#include "foundation/atomicfile.h"
#include "foundation/basictext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cmath>

namespace EasyPrefs {

namespace {

QString s_prefFile;
bool s_refused = false;
// Index 0 is the empty entry that is never matched or written; the pairs
// sit at 1 to n so that the two lists always have the same length.
QStringList s_prefNames{QString()};
QStringList s_prefItems{QString()};
// Each case-folded name to the index of its first pair: a later pair of
// the same name is kept and written back but never found, as before.
QHash<QString, int> s_firstIndex;

QString key(const QString &name)
{
    return name.toCaseFolded();
}

void appendPair(const QString &name, const QString &value)
{
    const QString folded = key(name);
    const bool known = s_firstIndex.contains(folded);
    s_prefNames.append(name);
    s_prefItems.append(value);
    if (!known)
        s_firstIndex.insert(folded, int(s_prefNames.size()) - 1);
}

int find(const QString &name)
{
    return s_firstIndex.value(key(name), -1);
}

QString preferencesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The file's bytes, or false with the reason it cannot be used. Nothing
// but a regular file of a sane size is opened, so a FIFO or a device can
// neither block start-up nor feed it without end.
bool readUsableFile(const QString &path, QByteArray *contents, QString *reason)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists()) {
        *reason = QStringLiteral("%1 is a link to %2, which does not exist.")
                      .arg(shown, QDir::toNativeSeparators(info.symLinkTarget()));
        return false;
    }
    if (info.isDir()) {
        *reason = QStringLiteral("%1 is a folder, not a settings file.").arg(shown);
        return false;
    }
    if (!info.isFile()) {
        *reason = QStringLiteral("%1 is not an ordinary file.").arg(shown);
        return false;
    }
    const QString tooLarge = QStringLiteral("%1 is larger than 1 MB; the settings file is never that large.");
    if (info.size() > kMaxFileSize) {
        *reason = tooLarge.arg(shown);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("%1 cannot be opened: %2").arg(shown, file.errorString());
        return false;
    }
    // One byte more than allowed shows a file that grew since it was looked at.
    *contents = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = QStringLiteral("%1 cannot be read: %2").arg(shown, file.errorString());
        return false;
    }
    if (contents->size() > kMaxFileSize) {
        *reason = tooLarge.arg(shown);
        return false;
    }
    const qsizetype nul = contents->indexOf('\0');
    if (nul >= 0) {
        *reason = QStringLiteral("%1 holds a NUL byte (byte %2), so it is not a settings file.")
                      .arg(shown)
                      .arg(nul + 1);
        return false;
    }
    // Decoding is the check: the decoder flags any byte sequence that is
    // not UTF-8 (stray bytes, overlong forms, surrogates, cut-off characters).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(*contents);
    if (utf8.hasError()) {
        *reason = QStringLiteral("%1 is not UTF-8 text, so it is not a settings file.").arg(shown);
        return false;
    }
    return true;
}

// The file's lines without their line ends. Only LF ends a line, so a CR
// inside or at the end of a value is kept; only a file whose every line
// ends in CR LF (edited with such line ends, or written so by
// WritePrefsFile) gives up one CR per line.
QList<QByteArray> splitLines(const QByteArray &contents)
{
    QList<QByteArray> lines = contents.split('\n');
    // A last line end does not start another line.
    const bool lastTerminated = !lines.isEmpty() && lines.last().isEmpty();
    if (lastTerminated)
        lines.removeLast();
    const qsizetype terminated = lastTerminated ? lines.size() : lines.size() - 1;
    bool crlf = terminated > 0;
    for (qsizetype i = 0; crlf && i < terminated; ++i)
        crlf = lines.at(i).endsWith('\r');
    if (crlf) {
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
    }
    return lines;
}

QByteArray lineText(const QString &text)
{
    // Neither may stand inside a line: a line end would split the pair and
    // a NUL would make the file unreadable next time.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QChar(u'\0'), QLatin1Char(' '));
    return line.toUtf8();
}

} // namespace

bool InitPrefFile(const QString &fileName, QString *errorText)
{
    const QString folder = preferencesFolder();
    QDir().mkpath(folder);
    s_prefFile = QDir(folder).absoluteFilePath(fileName);
    s_refused = false;

    const QFileInfo info(s_prefFile);
    if (!info.exists() && !info.isSymLink()) {
        QFile file(s_prefFile);
        if (file.open(QIODevice::WriteOnly))
            file.close();
        return true;
    }
    QByteArray contents;
    QString reason;
    if (!readUsableFile(s_prefFile, &contents, &reason)) {
        s_refused = true;
        if (errorText)
            *errorText = reason;
        return false;
    }
    const QList<QByteArray> lines = splitLines(contents);
    for (qsizetype i = 0; i < lines.size(); i += 2)
        appendPair(QString::fromUtf8(lines.at(i)), i + 1 < lines.size() ? QString::fromUtf8(lines.at(i + 1)) : QString());
    return true;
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
    if (i >= 0)
        s_prefItems[i] = value;
    else
        appendPair(name, value);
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
    if (s_refused)
        return true;
    if (s_prefFile.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("The preferences file was never opened.");
        return false;
    }
    QList<QByteArray> lines;
    for (int i = 1; i < s_prefNames.size(); ++i)
        lines << lineText(s_prefNames.at(i)) << lineText(s_prefItems.at(i));
    // When every line ends in CR the reader would take the file for one with
    // CR LF line ends and drop a CR from each; written with CR LF it reads
    // back exactly.
    bool allEndInCr = !lines.isEmpty();
    for (const QByteArray &line : lines)
        allEndInCr = allEndInCr && line.endsWith('\r');
    const QByteArray lineEnd = allEndInCr ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray contents;
    for (const QByteArray &line : lines)
        contents += line + lineEnd;
    return AtomicFile::write(s_prefFile, contents, errorText);
}

bool fileRefused()
{
    return s_refused;
}

QString prefFilePath()
{
    return s_prefFile;
}

void Reset()
{
    s_prefFile.clear();
    s_refused = false;
    s_prefNames = QStringList{QString()};
    s_prefItems = QStringList{QString()};
    s_firstIndex.clear();
}

} // namespace EasyPrefs

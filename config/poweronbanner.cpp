/*
 * Reads, writes and converts the power-on banner, a text field of at most kMaxLength bytes at
 * kPage and kAddress of the device's EEPROM. A stored field ends at its first 0x00 or 0xFF byte or
 * after kMaxLength bytes, and empty text is stored as one 0xFF. displayForm shows each byte
 * outside printable ASCII as a \xNN escape, with one flag per shown character. dropEscapes uses
 * those flags to remove escape characters that were kept in an edited text, moving the cursor to
 * match. read and write check for the main firmware before using the EEPROM layer.
 */
#include "config/poweronbanner.h"

#include "device/eepromcommands.h"
#include "foundation/globals.h"

namespace PowerOnBanner {

namespace {

constexpr char kEndOfText = '\x00';
constexpr char kEmptyBanner = '\xFF';

// Returns false so that callers can fail in a single return statement.
bool fail(QString *errorText, const QString &why)
{
    if (errorText)
        *errorText = why;
    return false;
}

bool inMainFirmware(QString *errorText)
{
    if (Globals::isFirmwareStatus(QStringLiteral("Main")))
        return true;
    return fail(errorText, QStringLiteral("The ZEV is not running its main firmware."));
}

// The banner's own bytes: those before the end byte, at most kMaxLength.
QByteArray textBytes(const QByteArray &field)
{
    // A field read without an end byte still stops after kMaxLength bytes.
    QByteArray bytes = field.left(kMaxLength);
    for (int i = 0; i < bytes.size(); ++i) {
        // "HELLO", 0x00, "xyz" gives "HELLO"; a field starting with 0xFF gives empty text.
        if (bytes.at(i) == kEndOfText || bytes.at(i) == kEmptyBanner) {
            bytes.truncate(i);
            break;
        }
    }
    return bytes;
}

} // namespace

QString decode(const QByteArray &field)
{
    // Latin-1 maps each byte to one character, so every byte survives here, unescaped.
    return QString::fromLatin1(textBytes(field));
}

Shown displayForm(const QByteArray &field)
{
    Shown shown;
    for (const char byte : textBytes(field)) {
        const auto value = quint8(byte);
        const QChar c(value);
        if (isAllowedCharacter(c)) {
            shown.text.append(c);
            shown.escaped.append(false);
        } else {
            // Byte 0x07 becomes the four characters "\x07", each flagged true, so escaped keeps
            // one flag per character of text.
            const QString escape = QStringLiteral("\\x")
                + QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            shown.text.append(escape);
            shown.escaped.append(QVector<bool>(escape.size(), true));
        }
    }
    return shown;
}

Edit dropEscapes(const Shown &shown, const QString &edited, int cursor)
{
    // The edit replaced the characters between the parts the two texts
    // share at their start and their end; those parts are the shown text's.
    const int common = int(qMin(shown.text.size(), edited.size()));
    int prefix = 0;
    while (prefix < common && shown.text.at(prefix) == edited.at(prefix))
        ++prefix;
    int suffix = 0;
    // The suffix is bounded by common - prefix, so the shared start and end never overlap in the
    // shorter text.
    while (suffix < common - prefix
           && shown.text.at(shown.text.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix))
        ++suffix;

    Edit result;
    for (int i = 0; i < edited.size(); ++i) {
        bool escape = false;
        // Shown "A\x07B" edited to "AX\x07B": prefix 1, suffix 5; i = 2 to 5 map to shown 1 to 4,
        // which are flagged and dropped, giving "AXB". Typed characters are never dropped.
        if (i < prefix)
            escape = shown.escaped.value(i);
        else if (i >= edited.size() - suffix)
            escape = shown.escaped.value(shown.text.size() - (edited.size() - i));
        if (escape)
            continue;
        result.text.append(edited.at(i));
        // Each dropped character before the cursor moves the cursor left by one: a cursor of 2 in
        // the example stays 2.
        if (i < cursor)
            ++result.cursor;
    }
    return result;
}

QByteArray encode(const QString &text)
{
    // One 0xFF reads back as empty text through textBytes.
    if (text.isEmpty())
        return QByteArray(1, kEmptyBanner);
    QByteArray bytes = text.toLatin1();
    // Full-length text has no room for the end byte; reading stops at kMaxLength instead.
    if (bytes.size() < kMaxLength)
        bytes.append(kEndOfText);
    return bytes;
}

bool isAllowedCharacter(QChar c)
{
    // From space to tilde, the printable ASCII range.
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}

bool isValidText(const QString &text, QString *errorText)
{
    // Length is checked before characters; write calls this before the firmware check, so bad text
    // is refused without asking the device.
    if (text.size() > kMaxLength)
        return fail(errorText, QStringLiteral("The banner holds %1 characters; at most %2 fit.").arg(text.size()).arg(kMaxLength));
    for (QChar c : text) {
        if (!isAllowedCharacter(c)) {
            return fail(errorText, QStringLiteral("The banner may hold letters, digits, blanks and the signs of "
                                                  "plain ASCII only, not \"%1\" (U+%2).")
                                       .arg(c)
                                       .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        }
    }
    return true;
}

QString upperCase(const QString &text)
{
    QString upper = text;
    // Only a to z change, so any other character is left as it is.
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper;
}

bool read(QByteArray *field, QString *errorText)
{
    // Cleared first, so a failure leaves an empty field.
    if (field)
        field->clear();
    if (!inMainFirmware(errorText))
        return false;
    QByteArray bytes;
    QString error;
    // The bytes are stored as returned; decode and displayForm cut them at the end byte or
    // kMaxLength.
    if (!SaveRestoreQ8Config::ReadEeprom(kPage, kAddress, kMaxLength, &bytes, &error))
        return fail(errorText, error);
    if (field)
        *field = bytes;
    return true;
}

bool write(const QString &text, QString *errorText)
{
    if (!isValidText(text, errorText))
        return false;
    if (!inMainFirmware(errorText))
        return false;
    QString error;
    // Text and end byte go in one command, which the device applies whole
    // or refuses whole (its check byte guards it): a failure leaves the old
    // banner, never a cut one. The write reads back the very bytes it wrote.
    if (!SaveRestoreQ8Config::WriteEeprom(kPage, kAddress, encode(text), &error))
        return fail(errorText, error);
    return true;
}

} // namespace PowerOnBanner

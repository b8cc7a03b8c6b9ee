#include "config/poweronbanner.h"

#include "app/globals.h"
#include "config/saverestoreq8config.h"

namespace PowerOnBanner {

namespace {

constexpr char kEndOfText = '\x00';
constexpr char kEmptyBanner = '\xFF';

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

} // namespace

QString decode(const QByteArray &field)
{
    QString text;
    for (int i = 0; i < field.size() && i < kMaxLength; ++i) {
        const char byte = field.at(i);
        if (byte == kEndOfText || byte == kEmptyBanner)
            break;
        text.append(QChar(quint8(byte)));
    }
    return text;
}

QByteArray encode(const QString &text)
{
    if (text.isEmpty())
        return QByteArray(1, kEmptyBanner);
    QByteArray bytes = text.toLatin1();
    if (bytes.size() < kMaxLength)
        bytes.append(kEndOfText);
    return bytes;
}

bool isAllowedCharacter(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}

bool isValidText(const QString &text, QString *errorText)
{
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
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper;
}

bool read(QString *banner, QString *errorText)
{
    if (banner)
        banner->clear();
    if (!inMainFirmware(errorText))
        return false;
    QByteArray field;
    QString error;
    if (!SaveRestoreQ8Config::ReadEeprom(kPage, kAddress, kMaxLength, &field, &error))
        return fail(errorText, error);
    if (banner)
        *banner = decode(field);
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
    // banner, never a cut one.
    if (!SaveRestoreQ8Config::WriteEeprom(kPage, kAddress, encode(text), &error))
        return fail(errorText, error);
    QString stored;
    if (!read(&stored, &error))
        return fail(errorText, QStringLiteral("The banner could not be read back: ") + error);
    if (stored != text) {
        return fail(errorText, QStringLiteral("The ZEV reads back the banner \"%1\" instead of \"%2\".").arg(stored, text));
    }
    return true;
}

} // namespace PowerOnBanner

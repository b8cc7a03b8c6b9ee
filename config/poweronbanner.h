#pragma once

#include <QByteArray>
#include <QString>

// The device's power-on banner: up to eight characters in EEPROM page 0,
// bytes 0x50 to 0x57, the first at 0x50. The text ends at the first byte
// 0x00 or 0xFF, or after the eighth byte. An empty banner is one 0xFF at
// 0x50; a shorter banner is followed by one 0x00; an eight-character banner
// has no end byte. The bytes behind the end byte are left as they are.
//
// Only printable ASCII (0x20 to 0x7E) is written: the device stores one
// byte per character, so any other character would be cut to its low byte
// (and a 0x00 or 0xFF would end the banner there).
namespace PowerOnBanner {

constexpr quint8 kPage = 0;
constexpr quint8 kAddress = 0x50;
constexpr int kMaxLength = 8;

// The banner held in the field's bytes (at most kMaxLength of them).
QString decode(const QByteArray &field);
// The bytes to write at kAddress for text, end byte included; text must
// pass isValidText.
QByteArray encode(const QString &text);
// Whether text may be written: at most kMaxLength characters, each
// printable ASCII. False with the reason otherwise.
bool isValidText(const QString &text, QString *errorText = nullptr);
bool isAllowedCharacter(QChar c);
// text with a to z turned into A to Z and every other character kept.
QString upperCase(const QString &text);

// In the main firmware, reads the banner from the device. False with the
// reason when the state is not "Main" (nothing sent) or the read failed;
// banner is then empty.
bool read(QString *banner, QString *errorText);
// In the main firmware, writes text as one EEPROM write (text and end byte
// together, so that no failure can leave a cut banner), then reads the
// banner back and compares it. False with the reason when nothing was sent
// (not "Main", text not valid), the device did not take the write, or the
// banner reads back otherwise.
bool write(const QString &text, QString *errorText);

} // namespace PowerOnBanner

#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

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

// How the editor shows the banner the device holds, before the user edits
// it: a printable ASCII byte as itself (letter case kept), every other byte
// as "\x" and two upper-case hexadecimal digits, so that nothing the device
// holds is hidden or silently changed.
struct Shown
{
    QString text;
    // For each character of text: whether it belongs to an escape.
    QVector<bool> escaped;
    bool hasEscapes() const { return escaped.contains(true); }
};
Shown displayForm(const QByteArray &field);

// The user's first edit of a shown banner. The escapes stand for bytes that
// cannot be typed back, so the characters they put in the field are dropped
// wherever the edit left them; what the user typed is kept. cursor is the
// insertion point in edited; the result carries it moved to match.
struct Edit
{
    QString text;
    int cursor = 0;
};
Edit dropEscapes(const Shown &shown, const QString &edited, int cursor);
// The bytes to write at kAddress for text, end byte included; text must
// pass isValidText.
QByteArray encode(const QString &text);
// Whether text may be written: at most kMaxLength characters, each
// printable ASCII. False with the reason otherwise.
bool isValidText(const QString &text, QString *errorText = nullptr);
bool isAllowedCharacter(QChar c);
// text with a to z turned into A to Z and every other character kept.
QString upperCase(const QString &text);

// In the main firmware, reads the banner's kMaxLength bytes from the device
// as they are. False with the reason when the state is not "Main" (nothing
// sent) or the read failed; field is then empty.
bool read(QByteArray *field, QString *errorText);
// In the main firmware, writes text as one EEPROM write (text and end byte
// together, so that no failure can leave a cut banner), confirmed by reading
// back exactly the bytes written. False with the reason when nothing was
// sent (not "Main", text not valid), the device did not take the write, or
// the bytes read back differ.
bool write(const QString &text, QString *errorText);

} // namespace PowerOnBanner

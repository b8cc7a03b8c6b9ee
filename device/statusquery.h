#pragma once

#include <QByteArray>
#include <QString>

class QSerialPort;

// A synchronous status query: one query written, one reply of a length the
// caller states read back, and decoded by its own rules straight into the
// texts of the "Operate" page's read-outs (Window1::SendCommandParseResponse
// shows them). It does not go through the receive buffer or the poll's
// decoder. The exchange blocks: no event runs for 100 ms plus up to a
// third of a second.
namespace StatusQuery {

// What one reply says. Only the members of its kind are set.
struct Reading
{
    enum class Kind { None, Band, VoltageCurrent, Temperature, PowerSwr, Fault, Mode };
    Kind kind = Kind::None;

    // Band: the whole part of the number sent (0 when the reply holds none;
    // -1 when it does not fit an int), and whether a band button carries it
    // (0 to 10).
    int band = -1;
    bool bandValid = false;
    // VoltageCurrent: "53.8 V", "12.3 A".
    QString voltage;
    QString current;
    // Temperature: "45 C".
    QString temperature;
    // PowerSwr: "500 W", "1.5" (the three SWR digits carry tenths).
    QString power;
    QString swr;
    // Fault: the current-fault field: empty for "00", else the short name of
    // the code read as a number (0 when it is none), or the two characters
    // as sent when the table has no such code.
    QString fault;
    // Mode: 0 standby, 1 operate, -1 neither.
    int mode = -1;
};

// Decodes a whole reply (its closing ';' included) by its key, letter case
// ignored; an unknown key gives Kind::None.
Reading decode(const QByteArray &reply);

// Flushes port, writes command, lets 100 ms pass and collects the reply
// until it has exactly expectedLength characters or about a third of a
// second more has passed. True with the reply when its length is exactly
// expectedLength; false otherwise (then nothing is to be shown; a late part
// of the reply stays in the port's input).
bool exchange(QSerialPort *port, const QByteArray &command, int expectedLength, QByteArray *reply);

} // namespace StatusQuery

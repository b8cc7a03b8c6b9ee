#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An Intel HEX firmware file as the loader accepts it: records of ":",
// count, address, type, data and checksum, two hexadecimal digits a byte
// (either letter case), CR and LF skipped wherever they stand. Reading stops
// at the end-of-file record, which must be there; whatever follows it is
// not read. The first error ends the reading, so a broken file is reported
// once.
class IntelHexFile
{
public:
    enum RecordType : quint8 {
        Data = 0x00,
        EndOfFile = 0x01,
        ExtendedSegmentAddress = 0x02,
        StartSegmentAddress = 0x03,
        ExtendedLinearAddress = 0x04,
        StartLinearAddress = 0x05,
    };

    struct Record
    {
        quint8 type = Data;
        quint16 address = 0;        // the record's own 16-bit address field
        quint32 absoluteAddress = 0; // data records: extended offset + address, kept to 32 bits
        QByteArray data;

        bool operator==(const Record &other) const
        {
            return type == other.type && address == other.address && absoluteAddress == other.absoluteAddress
                && data == other.data;
        }
        bool operator!=(const Record &other) const { return !(*this == other); }
    };

    enum class Error {
        None,
        FileUnreadable,
        MissingEndRecord,      // the text ran out before the end-of-file record
        MissingStartCharacter, // a record does not begin with ':'
        BadCharacter,          // not a hexadecimal digit where one belongs
        BadChecksum,
        UnknownRecordType,
        BadByteCount,          // the count does not fit the record type
    };

    IntelHexFile() = default;

    // Reads the text of a whole file.
    static IntelHexFile parse(const QByteArray &text);
    // Reads the file at path whole and closes it at once, then parses it.
    static IntelHexFile read(const QString &path);
    // The check a downloaded firmware file must pass before it is kept:
    // true when the file at path reads whole and valid; otherwise false
    // with the reason in *errorText (when given).
    static bool isValidFile(const QString &path, QString *errorText);

    bool isValid() const { return m_error == Error::None; }
    Error error() const { return m_error; }
    // The report for the error, in the words the activity log uses.
    QString errorString() const;
    // Where the error was found: 1-based line and column of the text.
    int errorLine() const { return m_errorLine; }
    int errorColumn() const { return m_errorColumn; }

    // Every record read, in file order, the end-of-file record last. After
    // an error: the records read before it.
    const QList<Record> &records() const { return m_records; }
    // The length of the text read, in bytes.
    qint64 size() const { return m_size; }

    // The records as text, one a line with CR LF line ends.
    QByteArray toText() const;
    static QByteArray formatRecord(const Record &record);

    bool operator==(const IntelHexFile &other) const
    {
        return m_error == other.m_error && m_records == other.m_records;
    }

private:
    class Reader;

    QList<Record> m_records;
    Error m_error = Error::None;
    QString m_errorDetail;
    int m_errorLine = 0;
    int m_errorColumn = 0;
    qint64 m_size = 0;
};

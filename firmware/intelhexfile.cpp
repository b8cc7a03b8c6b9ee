/*
 * Parses Intel HEX text into records and writes records back out as text. parse runs a Reader over
 * the text, read loads a file first, and isValidFile reduces the result to a yes or no. The Reader
 * goes character by character and tracks the line and column for error reports. It builds bytes
 * from pairs of hex digits, adding each to the record checksum, and turns address records into an
 * offset for later data records. It stops at the end-of-file record or at the first error and
 * keeps the records read before that point, while formatRecord and toText turn records back into
 * text.
 */
#include "firmware/intelhexfile.h"

#include <QFile>

// Takes the text apart one level at a time: characters, hexadecimal digits,
// bytes and words, records. The first error stops it.
class IntelHexFile::Reader
{
public:
    // Keeps a reference to text, so the text must outlive the Reader; parse's argument does.
    Reader(const QByteArray &text, IntelHexFile &file)
        : m_text(text)
        , m_file(file)
    {
    }

    // Reads records until the end-of-file record or an error.
    void readAll()
    {
        // The end-of-file record is appended before readAll returns, and any text after it is
        // never read.
        while (ReadNext()) {
            if (m_endOfFile)
                return;
        }
    }

private:
    bool failed() const { return m_file.m_error != Error::None; }

    void fail(Error error, const QString &detail = QString())
    {
        // Only the first error is kept. A later failure, such as NibbleToBin rejecting the 0 that
        // ReadChar returns at the end, leaves the first error as it was.
        if (failed())
            return;
        m_file.m_error = error;
        m_file.m_errorDetail = detail;
        m_file.m_errorLine = m_line;
        m_file.m_errorColumn = m_column;
    }

    // The next character that is neither CR nor LF; 0 at the end of the
    // text (which then lacks its end-of-file record).
    char ReadChar()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos++);
            // LF starts a new line and is not counted as a column; CR is counted but skipped, so
            // both CR LF and LF line ends work.
            if (c == '\n') {
                ++m_line;
                m_column = 0;
                continue;
            }
            ++m_column;
            if (c == '\r')
                continue;
            return c;
        }
        // Running out of text inside a record or before the next one means the end-of-file record
        // never came.
        fail(Error::MissingEndRecord);
        return 0;
    }

    quint8 NibbleToBin(char c)
    {
        if (c >= '0' && c <= '9')
            return quint8(c - '0');
        if (c >= 'a' && c <= 'f')
            return quint8(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return quint8(c - 'A' + 10);
        fail(Error::BadCharacter);
        return 0;
    }

    quint8 ReadByte()
    {
        if (failed())
            return 0;
        const quint8 high = NibbleToBin(ReadChar());
        // After a bad high digit the low digit is not read, so the column kept with the error is
        // that of the bad character.
        if (failed())
            return 0;
        const quint8 low = NibbleToBin(ReadChar());
        const quint8 value = quint8(high << 4 | low);
        // Every byte is added, the checksum byte included; ReadNext tests only the low 8 bits.
        m_checkSum = quint16(m_checkSum + value);
        return value;
    }

    quint16 ReadWord()
    {
        const quint8 high = ReadByte();
        const quint8 low = ReadByte();
        return quint16(high << 8 | low);
    }

    static int countFor(quint8 type)
    {
        switch (type) {
        case EndOfFile:
            return 0;
        case ExtendedSegmentAddress:
        case ExtendedLinearAddress:
            return 2;
        case StartSegmentAddress:
        case StartLinearAddress:
            return 4;
        default:
            return -1;
        }
    }

    // Reads one record and acts on it; false after an error.
    bool ReadNext()
    {
        // The sum restarts for each record.
        m_checkSum = 0;
        const char start = ReadChar();
        if (failed())
            return false;
        if (start != ':') {
            fail(Error::MissingStartCharacter);
            return false;
        }
        Record record;
        const quint8 count = ReadByte();
        record.address = ReadWord();
        record.type = ReadByte();
        record.data.reserve(count);
        // Stops early on failure so no further characters are consumed.
        for (int i = 0; i < count && !failed(); ++i)
            record.data.append(char(ReadByte()));
        ReadByte(); // the checksum byte, which makes the sum 0
        if (failed())
            return false;
        // Example: the end-of-file record :00000001FF has bytes 00 00 00 01 FF, summing to 0x100,
        // whose low byte is 0.
        if ((m_checkSum & 0xFF) != 0) {
            fail(Error::BadChecksum);
            return false;
        }
        // Types 0 to 5 are the known ones, and StartLinearAddress is the highest of them.
        if (record.type > StartLinearAddress) {
            fail(Error::UnknownRecordType);
            return false;
        }
        const int expected = countFor(record.type);
        // Data records take any count, because countFor gives -1; the other types must have their
        // fixed count.
        if (expected >= 0 && count != expected) {
            fail(Error::BadByteCount,
                 QStringLiteral("Intel Hex record of type %1 has a byte count of %2; this record type takes %3")
                     .arg(record.type, 2, 10, QLatin1Char('0'))
                     .arg(count)
                     .arg(expected));
            return false;
        }
        const auto byteAt = [&record](int i) { return quint32(quint8(record.data.at(i))); };
        switch (record.type) {
        case Data:
            // Example: after an extended linear record of 0x0001 the offset is 0x10000, so a data
            // record at 0x0800 lands at 0x10800.
            record.absoluteAddress = m_offset + record.address;
            break;
        case EndOfFile:
            m_endOfFile = true;
            break;
        case ExtendedSegmentAddress:
            // Example: a segment value of 0x1000 gives an offset of 0x10000.
            m_offset = (byteAt(0) << 8 | byteAt(1)) << 4;
            break;
        case ExtendedLinearAddress:
            m_offset = (byteAt(0) << 8 | byteAt(1)) << 16;
            break;
        default:
            break;
        }
        // Every record type is kept, so the records include the address records and the
        // end-of-file record.
        m_file.m_records.append(record);
        return true;
    }

    const QByteArray &m_text;
    IntelHexFile &m_file;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_column = 0;
    quint16 m_checkSum = 0;
    quint32 m_offset = 0;
    bool m_endOfFile = false;
};

IntelHexFile IntelHexFile::parse(const QByteArray &text)
{
    IntelHexFile file;
    file.m_size = text.size();
    Reader(text, file).readAll();
    return file;
}

IntelHexFile IntelHexFile::read(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        IntelHexFile file;
        file.m_error = Error::FileUnreadable;
        file.m_errorDetail = source.errorString();
        return file;
    }
    const QByteArray text = source.readAll();
    // Catches a read error after a successful open; the reason is taken before close.
    const bool readFailed = source.error() != QFileDevice::NoError;
    const QString why = source.errorString();
    source.close();
    if (readFailed) {
        IntelHexFile file;
        file.m_error = Error::FileUnreadable;
        file.m_errorDetail = why;
        return file;
    }
    return parse(text);
}

bool IntelHexFile::isValidFile(const QString &path, QString *errorText)
{
    const IntelHexFile file = read(path);
    // errorText is written only on failure.
    if (!file.isValid() && errorText)
        *errorText = file.errorString();
    return file.isValid();
}

QString IntelHexFile::errorString() const
{
    switch (m_error) {
    case Error::None:
        return QString();
    case Error::FileUnreadable:
        return QStringLiteral("The firmware file could not be read: ") + m_errorDetail;
    case Error::MissingEndRecord:
        return QStringLiteral("End File record was not found");
    case Error::MissingStartCharacter:
        return QStringLiteral("Expected start character \":\" not found");
    case Error::BadCharacter:
        return QStringLiteral("ERROR: Bad character in BIN file");
    case Error::BadChecksum:
        return QStringLiteral("Intel Hex checksum verification failed");
    case Error::UnknownRecordType:
        return QStringLiteral("Intel Hex file contains an unrecognized record type");
    case Error::BadByteCount:
        return m_errorDetail;
    }
    // Reached only for a value outside the listed errors.
    return QString();
}

QByteArray IntelHexFile::formatRecord(const Record &record)
{
    QByteArray bytes;
    bytes.append(char(record.data.size()));
    bytes.append(char(record.address >> 8));
    bytes.append(char(record.address & 0xFF));
    bytes.append(char(record.type));
    bytes.append(record.data);
    quint8 sum = 0;
    // The count, both address bytes, the type and the data all enter the sum.
    for (char c : std::as_const(bytes))
        sum = quint8(sum + quint8(c));
    // Two's complement of the sum: a sum of 1 gives 0xFF, and 0x100 - 0 wraps to 0 in 8 bits.
    bytes.append(char(quint8(0x100 - sum)));
    // Written as upper-case hex with CR LF line ends.
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

QByteArray IntelHexFile::toText() const
{
    QByteArray text;
    for (const Record &record : m_records)
        text += formatRecord(record);
    return text;
}

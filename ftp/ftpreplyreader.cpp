#include "ftp/ftpreplyreader.h"

namespace {

const QByteArray kLineEnd("\r\n", 2);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

void FTPReplyReader::append(const QByteArray &data)
{
    // An overlong line is never stored whole: once the unterminated tail
    // passes the limit, the rest of the stream is not kept.
    const qsizetype lastEnd = mPending.lastIndexOf(kLineEnd);
    const qsizetype tail = mPending.size() - (lastEnd < 0 ? 0 : lastEnd + kLineEnd.size());
    if (tail > MaxLineLength)
        return;
    mPending.append(data);
}

bool FTPReplyReader::hasLine() const
{
    const qsizetype end = mPending.indexOf(kLineEnd);
    return end >= 0 && end <= MaxLineLength;
}

bool FTPReplyReader::overflowed() const
{
    const qsizetype end = mPending.indexOf(kLineEnd);
    return (end < 0 ? mPending.size() : end) > MaxLineLength;
}

FTPReplyReader::Line FTPReplyReader::takeLine()
{
    Line line;
    if (!hasLine())
        return line;
    const qsizetype end = mPending.indexOf(kLineEnd);
    line.bytes = mPending.left(end);
    mPending.remove(0, end + kLineEnd.size());
    line.code = codeOf(line.bytes);

    if (mOpenCode != 0) {
        const QByteArray opened = QByteArray::number(mOpenCode);
        if (line.bytes == opened || line.bytes.startsWith(opened + ' ')) {
            line.final = true;
            line.code = mOpenCode;
            mOpenCode = 0;
        }
    } else if (line.code != 0 && line.bytes.size() > 3 && line.bytes.at(3) == '-') {
        mOpenCode = line.code;
    } else {
        line.final = true;
    }
    return line;
}

void FTPReplyReader::clear()
{
    mPending.clear();
    mOpenCode = 0;
}

int FTPReplyReader::codeOf(const QByteArray &line)
{
    if (line.size() < 3 || !isDigit(line.at(0)) || !isDigit(line.at(1)) || !isDigit(line.at(2)))
        return 0;
    if (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')
        return 0;
    const int code = line.left(3).toInt();
    return code >= 100 && code <= 599 ? code : 0;
}

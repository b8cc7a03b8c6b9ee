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
    if (overflowed() || replyOverflowed())
        return;
    mBuffer.append(data);
    findLineEnd();
}

void FTPReplyReader::findLineEnd()
{
    if (mLineEnd >= 0)
        return;
    // A CR at the end of what was searched may meet its LF in the new bytes.
    const qsizetype from = qMax(mHead, mSearched - 1);
    mLineEnd = mBuffer.indexOf(kLineEnd, from);
    mSearched = mLineEnd >= 0 ? mLineEnd : mBuffer.size();
}

bool FTPReplyReader::hasLine() const
{
    return mLineEnd >= 0 && mLineEnd - mHead <= MaxLineLength && !replyOverflowed();
}

bool FTPReplyReader::overflowed() const
{
    if (mLineEnd >= 0)
        return mLineEnd - mHead > MaxLineLength;
    // A CR at the end may be the start of the line end.
    const qsizetype tail = mBuffer.size() - mHead;
    return tail - (mBuffer.endsWith('\r') ? 1 : 0) > MaxLineLength;
}

FTPReplyReader::Line FTPReplyReader::takeLine()
{
    Line line;
    if (!hasLine())
        return line;
    line.bytes = mBuffer.mid(mHead, mLineEnd - mHead);
    mHead = mLineEnd + kLineEnd.size();
    mLineEnd = -1;
    mSearched = mHead;
    // What has been taken is dropped once it is most of the buffer, so
    // that taking many lines does not move the rest each time.
    if (mHead >= mBuffer.size() / 2) {
        mBuffer.remove(0, mHead);
        mSearched -= mHead;
        mHead = 0;
    }
    findLineEnd();
    line.code = codeOf(line.bytes);

    if (mOpenCode != 0) {
        mReplyLength += line.bytes.size() + kLineEnd.size();
        const QByteArray opened = QByteArray::number(mOpenCode);
        if (line.bytes == opened || line.bytes.startsWith(opened + ' ')) {
            line.final = true;
            line.code = mOpenCode;
            mOpenCode = 0;
            mReplyLength = 0;
        }
    } else if (line.code != 0 && line.bytes.size() > 3 && line.bytes.at(3) == '-') {
        mOpenCode = line.code;
        mReplyLength = line.bytes.size() + kLineEnd.size();
    } else {
        line.final = true;
    }
    return line;
}

void FTPReplyReader::clear()
{
    mBuffer.clear();
    mHead = 0;
    mLineEnd = -1;
    mSearched = 0;
    mReplyLength = 0;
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

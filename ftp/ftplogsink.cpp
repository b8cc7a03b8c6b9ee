/*
 * Keeps the default sink in one file-level pointer, which a sink's destructor clears when it is
 * that default.
 */
#include "ftp/ftplogsink.h"

namespace {
FTPLogSink *s_defaultSink = nullptr;
} // namespace

FTPLogSink::~FTPLogSink()
{
    if (s_defaultSink == this)
        s_defaultSink = nullptr;
}

FTPLogSink *FTPLogSink::defaultSink()
{
    return s_defaultSink;
}

void FTPLogSink::setDefaultSink(FTPLogSink *sink)
{
    s_defaultSink = sink;
}

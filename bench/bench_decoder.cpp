// Feeds a large stream of recorded status replies through the reply
// decoder, in reads of the size a poll brings and in reads cut at random
// places, and prints the replies decoded per second.
//
//     bench_decoder [replies] [recording]
//
// replies defaults to 2,000,000; the recording (replies as the simulator
// sent them, line ends ignored) defaults to bench/data/poll_replies.txt.

#include "device/faulttables.h"
#include "device/statusdecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QVector>

#include <cstdio>
#include <cstdlib>

namespace {

struct Result
{
    qint64 readings = 0;
    qint64 nanoseconds = 0;
};

// Decodes stream in reads whose sizes come from nextSize, as the
// data-available handler does: append, then take every complete reply.
template<typename NextSize>
Result run(const QByteArray &stream, const QStringList &faultCodes, NextSize nextSize)
{
    Result result;
    QByteArray buffer;
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < stream.size();) {
        const int size = qMin(nextSize(), int(stream.size()) - at);
        buffer.append(stream.constData() + at, size);
        at += size;
        result.readings += StatusDecoder::take(buffer, faultCodes).size();
    }
    result.nanoseconds = timer.nsecsElapsed();
    return result;
}

void report(const char *name, const Result &result)
{
    const double seconds = double(result.nanoseconds) / 1e9;
    std::printf("%-28s %10lld replies in %8.1f ms: %12.0f replies/s\n", name, static_cast<long long>(result.readings),
                seconds * 1000, double(result.readings) / seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 wanted = argc > 1 ? std::atoll(argv[1]) : 2000000;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QStringLiteral(BENCH_DATA_DIR "/poll_replies.txt");
    QFile file(path);
    if (wanted <= 0 || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_decoder: cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray recording = file.readAll().replace('\n', QByteArray());
    const qint64 perRecording = recording.count(';');
    if (perRecording == 0) {
        std::fprintf(stderr, "bench_decoder: %s holds no replies\n", qPrintable(path));
        return 1;
    }
    QByteArray stream;
    stream.reserve(int(recording.size() * (wanted / perRecording + 1)));
    for (qint64 replies = 0; replies < wanted; replies += perRecording)
        stream += recording;

    const QStringList faultCodes = FaultTables::faultCodes();
    std::printf("stream: %lld bytes, %lld replies\n", static_cast<long long>(stream.size()),
                static_cast<long long>(stream.count(';')));

    // One poll's six replies per read (46 bytes on average).
    report("one poll per read", run(stream, faultCodes, [] { return 46; }));
    // Reads cut anywhere, 1 to 64 bytes (a fixed sequence, so runs compare).
    quint32 seed = 12345;
    report("reads cut at random", run(stream, faultCodes, [&seed] {
               seed = seed * 1664525u + 1013904223u;
               return int(seed >> 26) + 1;
           }));
    // Byte by byte: the worst case for the kept tail.
    report("one byte per read", run(stream, faultCodes, [] { return 1; }));
    return 0;
}

#include "ftpsessionrig.h"

#include "zevtest.h"

#include <QDeadlineTimer>

FtpSessionRig::FtpSessionRig(const Factory &make)
    : mSession(make ? make(&log) : std::make_unique<FTPSessionClass>(&log))
    , mSpy(mSession.get(), &FTPSessionClass::finished)
{
}

bool FtpSessionRig::waitForEnd(int count)
{
    const int target = count < 0 ? int(mSpy.count()) + 1 : count;
    // Every operation ends by itself, by its outcome or the session's
    // time-out, and the wait ends with it: only a hung session reaches this.
    QDeadlineTimer deadline(60000 * ZevTest::kSanitizerSlowdown);
    while (mSpy.count() < target && !deadline.hasExpired())
        mSpy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    return mSpy.count() >= target;
}

bool FtpSessionRig::run(bool started)
{
    return started && waitForEnd();
}

bool FtpSessionRig::lastSuccess() const
{
    return !mSpy.isEmpty() && mSpy.last().at(0).toBool();
}

QString FtpSessionRig::lastText() const
{
    return mSpy.isEmpty() ? QString() : mSpy.last().at(1).toString();
}

QList<QPair<bool, QString>> FtpSessionRig::allEndings() const
{
    QList<QPair<bool, QString>> result;
    for (const QList<QVariant> &arguments : mSpy)
        result.append({arguments.at(0).toBool(), arguments.at(1).toString()});
    return result;
}

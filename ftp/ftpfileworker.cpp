#include "ftp/ftpfileworker.h"

#include <QObject>
#include <QSocketNotifier>

#include <system_error>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

FTPFileWorker::FTPFileWorker()
    : bell(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

FTPFileWorker::~FTPFileWorker()
{
    if (bell >= 0)
        ::close(bell);
}

void FTPFileWorker::ring()
{
    // A full counter (never reached) leaves the bell rung all the same.
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(bell, &one, sizeof(one));
}

std::unique_ptr<QSocketNotifier> FTPFileWorker::listen(const std::shared_ptr<FTPFileWorker> &worker,
                                                       std::function<void()> onRing)
{
    auto notifier = std::make_unique<QSocketNotifier>(worker->bell, QSocketNotifier::Read);
    // The connection keeps the worker, and with it the bell's descriptor,
    // for as long as the notifier lives.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [worker, onRing = std::move(onRing)] {
                         quint64 count = 0;
                         [[maybe_unused]] const ssize_t read = ::read(worker->bell, &count, sizeof(count));
                         onRing();
                     });
    return notifier;
}

void FTPFileWorker::drop(std::unique_ptr<QSocketNotifier> &notifier)
{
    if (!notifier)
        return;
    // It may be in the middle of its own signal: it goes once that is over.
    QObject::disconnect(notifier.get(), &QSocketNotifier::activated, nullptr, nullptr);
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

int FTPFileWorker::startThread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &failure) {
        return failure.code().value();
    }
    return 0;
}

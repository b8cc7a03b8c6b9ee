#include "help/helppageview.h"

#include "foundation/prompts.h"
#include "help/helplimits.h"
#include "help/helplinks.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

namespace {

constexpr int kNotFound = 404;
constexpr int kForbidden = 403;
constexpr int kUnavailable = 503;

QString pictureHtml(const QString &file)
{
    const QString src = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    return QStringLiteral("<html><head><title>%1</title></head><body><p align=\"center\"><img src=\"%2\"></p>"
                          "</body></html>")
        .arg(QFileInfo(file).fileName().toHtmlEscaped(), src.toHtmlEscaped());
}

} // namespace

HelpPageView::HelpPageView(QWidget *parent)
    : QTextBrowser(parent)
{
    // Links are routed by the viewer; the browser never follows one itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpPageView::followLink);
    connect(this, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &link) {
        emit StatusChanged(link.isEmpty() ? QString() : resolved(link).toString());
    });
}

QUrl HelpPageView::resolved(const QUrl &link) const
{
    if (!link.isRelative() || mCurrentFile.isEmpty())
        return link;
    return QUrl::fromLocalFile(mCurrentFile).resolved(link);
}

void HelpPageView::finish(const QString &url, int code, const QString &error)
{
    // Completion comes on a later turn, as a real page load's would, so the
    // caller has finished its own bookkeeping (the own-load flag) first.
    QTimer::singleShot(0, this, [this, url, code, error] {
        if (code != 0)
            emit Error(code, error);
        emit DocumentComplete(url);
    });
}

void HelpPageView::LoadPage(const QString &file)
{
    loadUrl(QUrl::fromLocalFile(file));
}

void HelpPageView::LoadPage(const QString &html, const QString &base)
{
    mCurrentFile = base;
    setHtml(html);
    finish(QUrl::fromLocalFile(base).toString());
}

void HelpPageView::loadUrl(const QUrl &url)
{
    const QString address = url.toString();
    const QString file = url.toLocalFile();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) {
        finish(address, kNotFound, QStringLiteral("Not Found: %1").arg(file.isEmpty() ? address : file));
        return;
    }
    // A jump to an anchor of the page already shown is no load.
    if (url.hasFragment() && info.absoluteFilePath() == QFileInfo(mCurrentFile).absoluteFilePath()) {
        scrollToAnchor(url.fragment());
        return;
    }

    const HelpLinks::FileKind kind = HelpLinks::kindOf(info.fileName());
    if (kind == HelpLinks::FileKind::Picture) {
        mCurrentFile = info.absoluteFilePath();
        setHtml(pictureHtml(mCurrentFile));
        finish(address);
        return;
    }
    if (kind != HelpLinks::FileKind::Text && kind != HelpLinks::FileKind::Html) {
        // Movies, sounds and other files: the desktop's application plays
        // or shows them; the page shown here stays.
        // Its opener's failure, known only later, comes as an Error alone.
        Prompts::instance().openWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()), this,
                                            [this](const QString &reason) { emit Error(kUnavailable, reason); });
        finish(address);
        return;
    }

    QByteArray bytes;
    QString reason;
    if (!HelpLimits::readFile(file, HelpLimits::kPageBytes, &bytes, &reason)) {
        finish(address, kForbidden, QStringLiteral("%1: %2").arg(file, reason));
        return;
    }
    mCurrentFile = info.absoluteFilePath();
    if (kind == HelpLinks::FileKind::Text) {
        setPlainText(QString::fromUtf8(bytes));
    } else {
        auto encoding = QStringConverter::encodingForHtml(bytes);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        setHtml(decoder(bytes));
        if (url.hasFragment())
            scrollToAnchor(url.fragment());
    }
    finish(address);
}

void HelpPageView::followLink(const QUrl &link)
{
    const QUrl url = resolved(link);
    if (linkFilter && linkFilter(url.toString()))
        return;
    loadUrl(url);
}

QVariant HelpPageView::loadResource(int type, const QUrl &name)
{
    // Pictures and style sheets of a page are read relative to its file.
    const QUrl url = resolved(name);
    if (url.isLocalFile()) {
        const QString file = url.toLocalFile();
        QByteArray bytes;
        if (HelpLimits::readFile(file, HelpLimits::maxBytes(QFileInfo(file).fileName()), &bytes))
            return bytes;
        return QVariant();
    }
    return QTextBrowser::loadResource(type, name);
}

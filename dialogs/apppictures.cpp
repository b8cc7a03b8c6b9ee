#include "dialogs/apppictures.h"

#include "foundation/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

namespace AppPictures {

namespace {

QString helpFolder()
{
    if (!Globals::appHelpFolder.isEmpty())
        return Globals::appHelpFolder;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

// The mask's grey level gives the alpha: black shows the icon, white hides
// it, greys blend the anti-aliased edge.
QImage withMask(const QImage &icon, const QImage &mask)
{
    QImage result = icon.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = mask.scaled(result.size()).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const uchar *alpha = grey.constScanLine(y);
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - alpha[x]);
    }
    return result;
}

} // namespace

QPixmap icon48()
{
    // Kept as a QImage: a static QPixmap would outlive the application.
    static QImage cached;
    if (cached.isNull()) {
        const QDir folder(helpFolder());
        const QImage icon(folder.filePath(QStringLiteral("icon-48.png")));
        if (icon.isNull())
            return QPixmap();
        const QImage mask(folder.filePath(QStringLiteral("icon-48-mask.png")));
        cached = mask.isNull() ? icon.convertToFormat(QImage::Format_ARGB32) : withMask(icon, mask);
    }
    return QPixmap::fromImage(cached);
}

} // namespace AppPictures

/*
 * Keeps a run-wide cache of help pictures keyed by file name, each read from the configured folder
 * on first request and converted to ARGB32, along with helpers that turn white transparent or
 * apply a grey mask. The cache and the folder setting are function-local statics, created on first
 * use. makeTransparent replaces a cached entry, so later picture() calls return the changed copy.
 */
#include "help/helppictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

namespace HelpPictures {

namespace {

// Kept as QImage, not QPixmap: these outlive the application object.
QHash<QString, QImage> &kept()
{
    static QHash<QString, QImage> pictures;
    return pictures;
}

QString &folderSetting()
{
    static QString folder;
    return folder;
}

} // namespace

void setFolder(const QString &folder)
{
    folderSetting() = folder;
}

QString folder()
{
    // An empty setting falls back to "Help" beside the executable, so setting an empty string
    // restores that default.
    if (!folderSetting().isEmpty())
        return folderSetting();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help"));
}

void forget()
{
    kept().clear();
}

QImage picture(const QString &fileName)
{
    auto it = kept().constFind(fileName);
    if (it != kept().constEnd())
        return *it;
    // The folder is read on each miss, so changing it affects only names not yet cached; forget()
    // drops the rest.
    QImage image(QDir(folder()).filePath(fileName));
    if (image.isNull())
        return QImage();
    image = image.convertToFormat(QImage::Format_ARGB32);
    kept().insert(fileName, image);
    return image;
}

QImage withoutWhite(const QImage &picture)
{
    if (picture.isNull())
        return picture;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only exact white in red, green and blue, whatever its alpha, becomes fully
            // transparent; near-white such as 0xfefefe stays.
            if ((line[x] & 0x00ffffff) == 0x00ffffff)
                line[x] = 0;
        }
    }
    return image;
}

void makeTransparent(const QString &fileName)
{
    const QImage image = picture(fileName);
    if (!image.isNull())
        kept().insert(fileName, withoutWhite(image));
}

QImage masked(const QImage &picture, const QImage &mask)
{
    if (picture.isNull())
        return QImage();
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return result;
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    // Only the overlapping area is masked; picture pixels beyond the mask keep their alpha.
    const int w = qMin(result.width(), grey.width());
    const int h = qMin(result.height(), grey.height());
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const uchar *m = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Mask value m scales the existing alpha by (255-m)/255: m=0 keeps 255, m=255 gives 0,
            // and m=128 on an opaque pixel gives 255*127/255 = 127.
            const int alpha = qAlpha(line[x]) * (255 - m[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return result;
}

} // namespace HelpPictures

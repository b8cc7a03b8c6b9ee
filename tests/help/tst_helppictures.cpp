// The pictures shipped in Help/ are the program's own drawings: each file
// equals what tools/helppictures draws, and the sizes the viewer relies on
// hold.
#include "zevtest.h"

#include "drawings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>

namespace {

// Builds the path of the Help folder one level above the folder ZEV_TEST_SOURCE_DIR names; the
// shipped pictures are read from there.
QString shippedFolder()
{
    return QDir(QStringLiteral(ZEV_TEST_SOURCE_DIR)).filePath(QStringLiteral("../Help"));
}

// Scans HelpPictureDrawings::all() for the drawing with this file name and returns its image; a
// name not in the list gives a null QImage, whose size is 0 x 0.
QImage drawing(const QString &name)
{
    for (const HelpPictureDrawings::Drawing &d : HelpPictureDrawings::all()) {
        if (d.fileName == name)
            return d.image;
    }
    return QImage();
}

} // namespace

class TestHelpPictures : public QObject
{
    Q_OBJECT

private slots:
    // The list must hold 31 drawings under 31 distinct file names, since a repeated name would
    // leave the set smaller than the list, and 29 of them must end in ".bmp", leaving two with
    // another extension.
    void thirtyOneNamedPictures()
    {
        const QList<HelpPictureDrawings::Drawing> all = HelpPictureDrawings::all();
        QCOMPARE(all.size(), 31);
        QSet<QString> names;
        int bitmaps = 0;
        for (const HelpPictureDrawings::Drawing &d : all) {
            names.insert(d.fileName);
            bitmaps += d.fileName.endsWith(QLatin1String(".bmp")) ? 1 : 0;
        }
        QCOMPARE(names.size(), 31);
        QCOMPARE(bitmaps, 29);
    }

    // One row per drawing, named after its file, so a failure names the picture that differs.
    void shippedFilesEqualTheDrawings_data()
    {
        QTest::addColumn<QString>("name");
        for (const HelpPictureDrawings::Drawing &d : HelpPictureDrawings::all())
            QTest::newRow(qPrintable(d.fileName)) << d.fileName;
    }

    // The shipped file must exist, stay under 8 KiB, load as an image and show the same pixels as
    // the drawing. Both sides are converted to RGB32 first, so a file that loads in another pixel
    // format, such as an indexed bitmap, still compares equal when its colours match.
    void shippedFilesEqualTheDrawings()
    {
        QFETCH(QString, name);
        const QString path = QDir(shippedFolder()).filePath(name);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + " is missing; run helppictures on Help/"));
        QVERIFY(QFileInfo(path).size() < 8 * 1024);
        const QImage shipped(path);
        QVERIFY(!shipped.isNull());
        QCOMPARE(shipped.convertToFormat(QImage::Format_RGB32), drawing(name).convertToFormat(QImage::Format_RGB32));
    }

    // Each mask and second look is drawn into a picture the size of the
    // button's first look, and the list pictures into 15 x 16.
    void sizesThePaintersRelyOn_data()
    {
        // Each row pairs a mask or second-look file with the picture whose size it must share; the
        // loop adds ".bmp" to both names, and only the icon row names PNG files.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameSizeAs");
        const QList<QPair<QString, QString>> pairs{
            {"navbackcr", "navback"},     {"navbackmask", "navback"},       {"navnextcr", "navnext"},
            {"navnextmask", "navnext"},   {"navhistorycr", "navhistory"},   {"navhistorymask", "navhistory"},
            {"navhomemask", "navhome"},   {"navprintmask", "navprint"},     {"navindexmask", "navindex"},
            {"navsearchmask", "navsearch"}, {"contentsmask", "bookblue"}};
        for (const auto &p : pairs)
            QTest::newRow(qPrintable(p.first)) << p.first + ".bmp" << p.second + ".bmp";
        QTest::newRow("icon mask") << "icon-48-mask.png" << "icon-48.png";
    }

    void sizesThePaintersRelyOn()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameSizeAs);
        QCOMPARE(drawing(name).size(), drawing(sameSizeAs).size());
    }

    void listButtonPicturesAre15By16_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"navtssmall", "navtslarge", "navlstup", "navlstdown", "navlstcoll", "navlstexp"})
            QTest::newRow(n) << QString::fromLatin1(n) + ".bmp";
    }

    void listButtonPicturesAre15By16()
    {
        QFETCH(QString, name);
        QCOMPARE(drawing(name).size(), QSize(15, 16));
    }

    // The toolbar pictures fit their buttons where the painters put them.
    void picturesFitTheirButtons_data()
    {
        // The room is what is left of the button from the picture's offset: back at x 2 in a width
        // of 21 leaves 19, and at y 4 in a height of 27 leaves 23; the tab at 10,8 in 37 x 32
        // leaves 27 x 24. The grip has no offset and takes its whole 3 x 24.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("room");
        QTest::newRow("back at 2,4 in 21 x 27") << "navback.bmp" << QSize(19, 23);
        QTest::newRow("next at 4,4 in 21 x 27") << "navnext.bmp" << QSize(17, 23);
        QTest::newRow("history at 3,4 in 15 x 14") << "navhistory.bmp" << QSize(12, 10);
        QTest::newRow("home at 4,4 in 27 x 27") << "navhome.bmp" << QSize(23, 23);
        QTest::newRow("print at 4,4 in 27 x 27") << "navprint.bmp" << QSize(23, 23);
        QTest::newRow("tab at 10,8 in 37 x 32") << "navindex.bmp" << QSize(27, 24);
        QTest::newRow("grip 3 x 24") << "grabber.bmp" << QSize(3, 24);
    }

    void picturesFitTheirButtons()
    {
        QFETCH(QString, name);
        QFETCH(QSize, room);
        const QSize size = drawing(name).size();
        // Width and height are checked apart, so a picture may be smaller than its room in either
        // direction.
        QVERIFY(size.width() <= room.width() && size.height() <= room.height());
    }

    // The masks are black and white only, and show the picture's shape.
    void masksAreBlackWhereThePictureIs()
    {
        // Every pixel of the first look that is pure white counts as background and must be white
        // in the mask; any other colour must be black there. The scan runs over the picture's
        // size, which sizesThePaintersRelyOn requires the mask to share.
        const QImage back = drawing(QStringLiteral("navback.bmp"));
        const QImage mask = drawing(QStringLiteral("navbackmask.bmp"));
        for (int y = 0; y < back.height(); ++y) {
            for (int x = 0; x < back.width(); ++x) {
                const bool background = back.pixel(x, y) == qRgb(255, 255, 255);
                QCOMPARE(mask.pixel(x, y), background ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        }
    }
};

ZEV_TEST_MAIN(TestHelpPictures)
#include "tst_helppictures.moc"

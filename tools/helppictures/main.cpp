// Writes the help viewer's and the small windows' pictures into a folder:
//   helppictures <folder>
// Run it on Help/ after changing a drawing; tst_helppictures fails until
// the shipped files match the drawings again.
#include "drawings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: helppictures <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        err << "no such folder: " << folder.path() << '\n';
        return 1;
    }
    for (const HelpPictureDrawings::Drawing &d : HelpPictureDrawings::all()) {
        const QString path = folder.filePath(d.fileName);
        if (!d.image.save(path)) {
            err << "could not write " << path << '\n';
            return 1;
        }
    }
    return 0;
}

#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The pictures the help viewer and the small windows show, drawn in code
// for this program. The files in Help/ are these drawings saved under
// their names; tools/helppictures writes them anew, and a test checks that
// the shipped files still equal the drawings.
namespace HelpPictureDrawings {

struct Drawing
{
    QString fileName; // "navback.bmp", "icon-48.png", ...
    QImage image;     // opaque RGB32, as the file stores it
};

// All 31 pictures, in a fixed order.
QList<Drawing> all();

} // namespace HelpPictureDrawings

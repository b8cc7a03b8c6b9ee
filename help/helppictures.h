#pragma once

#include <QImage>
#include <QString>

// The help viewer's named pictures, each fetched from the help folder by
// its file name the first time it is asked for and kept for the rest of
// the run, so every user sees the same picture (and the same transparency).
// A picture that cannot be read is a null image, and is looked for again
// on the next call.
namespace HelpPictures {

// The folder the pictures are read from; the help engine sets it to the
// help folder. Until then, "Help" beside the program.
void setFolder(const QString &folder);
QString folder();

// Forgets every kept picture (tests that swap the folder).
void forget();

// The picture of that file name ("navback.bmp"), null when missing.
QImage picture(const QString &fileName);

// Makes white pixels of the kept picture transparent; every later user
// gets it so. Does nothing for a picture that is not there.
void makeTransparent(const QString &fileName);
// The picture with its pure white pixels made transparent.
QImage withoutWhite(const QImage &picture);

// A picture with a mask applied: black in the mask shows the picture,
// white hides it, greys blend. The result has the picture's size; the
// mask is cut or left short where the sizes differ. A null mask gives the
// picture unmasked; a null picture a null result.
QImage masked(const QImage &picture, const QImage &mask);

inline QImage navback() { return picture(QStringLiteral("navback.bmp")); }
inline QImage navbackcr() { return picture(QStringLiteral("navbackcr.bmp")); }
inline QImage navbackmask() { return picture(QStringLiteral("navbackmask.bmp")); }
inline QImage navnext() { return picture(QStringLiteral("navnext.bmp")); }
inline QImage navnextcr() { return picture(QStringLiteral("navnextcr.bmp")); }
inline QImage navnextmask() { return picture(QStringLiteral("navnextmask.bmp")); }
inline QImage navhome() { return picture(QStringLiteral("navhome.bmp")); }
inline QImage navhomemask() { return picture(QStringLiteral("navhomemask.bmp")); }
inline QImage navprint() { return picture(QStringLiteral("navprint.bmp")); }
inline QImage navprintmask() { return picture(QStringLiteral("navprintmask.bmp")); }
inline QImage navhistory() { return picture(QStringLiteral("navhistory.bmp")); }
inline QImage navhistorycr() { return picture(QStringLiteral("navhistorycr.bmp")); }
inline QImage navhistorymask() { return picture(QStringLiteral("navhistorymask.bmp")); }
inline QImage navindex() { return picture(QStringLiteral("navindex.bmp")); }
inline QImage navindexmask() { return picture(QStringLiteral("navindexmask.bmp")); }
inline QImage navsearch() { return picture(QStringLiteral("navsearch.bmp")); }
inline QImage navsearchmask() { return picture(QStringLiteral("navsearchmask.bmp")); }
inline QImage contentsmask() { return picture(QStringLiteral("contentsmask.bmp")); }
inline QImage navfind() { return picture(QStringLiteral("navfind.bmp")); }
inline QImage grabber() { return picture(QStringLiteral("grabber.bmp")); }
inline QImage navtssmall() { return picture(QStringLiteral("navtssmall.bmp")); }
inline QImage navtslarge() { return picture(QStringLiteral("navtslarge.bmp")); }
inline QImage navlstup() { return picture(QStringLiteral("navlstup.bmp")); }
inline QImage navlstdown() { return picture(QStringLiteral("navlstdown.bmp")); }
inline QImage navlstcoll() { return picture(QStringLiteral("navlstcoll.bmp")); }
inline QImage navlstexp() { return picture(QStringLiteral("navlstexp.bmp")); }
inline QImage bookblue() { return picture(QStringLiteral("bookblue.bmp")); }
inline QImage bookblueopen() { return picture(QStringLiteral("bookblueopen.bmp")); }
inline QImage docwhite() { return picture(QStringLiteral("docwhite.bmp")); }

} // namespace HelpPictures

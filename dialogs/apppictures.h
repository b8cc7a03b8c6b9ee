#pragma once

#include <QPixmap>

// The named pictures the dialogs show, loaded from the Help folder that is
// shipped beside the program.
namespace AppPictures {

// The application icon with transparency: "icon-48.png" with
// "icon-48-mask.png" drawn into its alpha (black opaque, white clear).
// Loaded once and kept; a null pixmap while the picture cannot be loaded.
QPixmap icon48();

} // namespace AppPictures

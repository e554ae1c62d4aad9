// The wizard's pictures, drawn here in code: the watermark of the first and last pages, the
// header image of the other pages and the window icon (a dump sheet flowing into a database).
//
// Plain functions; call them on the user-interface thread after the application exists.
#pragma once

#include <QIcon>
#include <QPixmap>

// The watermark at the left of the welcome and finish pages (164 x 314, Wizard97's size).
QPixmap wizard_watermark();
// The image at the right of the page headers (49 x 49).
QPixmap wizard_header_image();
// The window icon, in a few sizes.
QIcon wizard_icon();

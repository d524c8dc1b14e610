#pragma once
// The clip picture (the image ImgBtnClip of the report window): the small
// paper clip the detail list puts into the AD_TYPE cell of a record that has a
// clip file, and that a click on it opens.

#include <QImage>

namespace engine {

// One shared image, loaded once from the program's pictures.
const QImage& ClipPicture();
// Its width in twips at the screen's logical DPI (96 without a screen).
double ClipPictureWidthTwips();

} // namespace engine

#include "engine/ClipPicture.h"

#include "platform/winui/Twips.h"
#include "report/Pictures.h"

namespace engine {

const QImage& ClipPicture() {
    static const QImage picture = ::ClipPicture();
    return picture;
}

double ClipPictureWidthTwips() {
    const int pixels = ClipPicture().isNull() ? kClipPictureWidthPixels : ClipPicture().width();
    return winui::PixelsToTwipsX(pixels);
}

} // namespace engine

#include "engine/ClipPicture.h"

#include "report/Pictures.h"

#include <QGuiApplication>
#include <QScreen>

namespace engine {

const QImage& ClipPicture() {
    static const QImage picture = ::ClipPicture();
    return picture;
}

double ClipPictureWidthTwips() {
    double dpi = 96;
    if (qGuiApp && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    const int pixels = ClipPicture().isNull() ? kClipPictureWidthPixels : ClipPicture().width();
    return pixels * 1440.0 / dpi;
}

} // namespace engine

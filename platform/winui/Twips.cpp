#include "platform/winui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace winui {

namespace {
const QScreen* primaryScreen() {
    return qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
}
} // namespace

double ScreenDpiX() {
    const QScreen* screen = primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : kDefaultDpi;
}

double ScreenDpiY() {
    const QScreen* screen = primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : kDefaultDpi;
}

int TwipsToPixelsX(double twips, double dpi) {
    return int(std::lround(twips * (dpi > 0 ? dpi : ScreenDpiX()) / kTwipsPerInch));
}

int TwipsToPixelsY(double twips, double dpi) {
    return int(std::lround(twips * (dpi > 0 ? dpi : ScreenDpiY()) / kTwipsPerInch));
}

double PixelsToTwipsX(double pixels, double dpi) {
    return pixels * kTwipsPerInch / (dpi > 0 ? dpi : ScreenDpiX());
}

double PixelsToTwipsY(double pixels, double dpi) {
    return pixels * kTwipsPerInch / (dpi > 0 ? dpi : ScreenDpiY());
}

} // namespace winui

#pragma once
// Positions and sizes stay in twips (1440 per inch) in the models; they become
// pixels here, at the Qt boundary, with the logical DPI of the screen or of the
// device given. The one conversion of the program: the models that measure
// pictures and texts in pixels (the grid) use it too.

namespace winui {

constexpr double kTwipsPerInch = 1440.0;
// Without a screen (a program without a GUI application, a headless run).
constexpr double kDefaultDpi = 96.0;

// The logical DPI of the primary screen (kDefaultDpi when there is none).
double ScreenDpiX();
double ScreenDpiY();

int TwipsToPixelsX(double twips, double dpi = 0); // 0: the screen's DPI
int TwipsToPixelsY(double twips, double dpi = 0);
double PixelsToTwipsX(double pixels, double dpi = 0);
double PixelsToTwipsY(double pixels, double dpi = 0);

} // namespace winui

#pragma once
// The faces the program names, and the installed faces that print them.
// Two of the program's faces are not shipped on Debian; the project's
// install script installs the faces that stand in for them:
//   "Tahoma" (the grid's font)  -> "DejaVu Sans"
//   "Times New Roman"           -> "Liberation Serif" (the same metrics)
// Every other name is used as it is (the font dialog offers installed faces).

#include "platform/printer/PrintTypes.h"

#include <QFont>
#include <QString>

namespace printer {

// The installed face that prints a face named by the program (compared
// without regard to case); an empty name gives the stand-in for "Tahoma".
QString InstalledFamily(const QString& name);

// The Qt font that measures and draws a FontSpec in twips: its pixel size is
// the point size in twips (points x 20), without hinting or kerning, so that
// a line is as wide on paper as it was measured and on screen.
QFont QtFontFor(const FontSpec& font);

} // namespace printer

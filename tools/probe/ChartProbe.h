#pragma once
// The probe's chart: the chart window opened on the built report as the main
// toolbar opens it, set to one kind, exported through its JPEG export, and
// its series and points printed.

#include <QString>

namespace chartprobe {

// The toolbar key of the chart window's kind ("bar", "stack", "pie", "3DBar",
// "3DSurface", "3DScatter"), or "" for an unknown one.
bool IsChartKind(const QString& kind);
bool Is3DKind(const QString& kind);

// Opens the chart window of `kind` on the open report, exports the chart to
// `jpegFile` and prints it. Needs a QApplication (a display for the 3D kinds).
// False when the chart or its file could not be made (the reason was shown).
bool ExportChart(const QString& kind, const QString& jpegFile);

} // namespace chartprobe

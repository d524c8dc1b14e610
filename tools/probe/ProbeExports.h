#pragma once
// The exports the probe runs after building the report, through the same
// routines as the toolbar, with the user's part played: the save dialog
// answers the file given, the sheet name question the name given (else its
// proposal; asked again, it is cancelled), the overwrite question Yes. Every
// box is written to standard error as the probe's message sink writes it.

#include <QString>
#include <QStringList>

namespace probe {

struct Exports {
    QString textFile;     // --txt FILE
    QString workbookFile; // --xlsx FILE
    QString sheetName;    // --sheet NAME
};

// Takes "--txt FILE", "--xlsx FILE" and "--sheet NAME" out of `args`; false
// (after a line on standard error) when one lacks its value.
bool TakeExportOptions(QStringList& args, Exports& exports);

// Runs the exports asked for through the toolbar's router: the text file, then
// the workbook. With `timed`, "TIME export text|xlsx <ms> ms" lines follow each.
void RunExports(const Exports& exports, bool timed);

} // namespace probe

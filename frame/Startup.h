#pragma once
// The start procedure of the program.

#include <QString>

// The shared objects, the main window (which loads the report window), the
// report window's size, then the window host shows both; the report window's
// first activation opens what `commandLine` names.
void Main(const QString& commandLine);

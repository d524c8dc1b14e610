#pragma once
// The start procedure of the program.

#include <QString>

// The shared objects, the main window (which loads the report window), the
// report window's size, then the window host shows both; the report window's
// first activation opens what `commandLine` names.
void Main(const QString& commandLine);

// Puts the program back to its start, as a second run in one process needs it:
// the shared module's globals and objects (the working copies released), every
// default window, the Forms collection, the phase times and the end of the
// program. The window host stays as it is.
void ResetProgram();

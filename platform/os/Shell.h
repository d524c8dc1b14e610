#pragma once
// Opening documents with the desktop's handler, and the recycle bin.

#include <QString>

namespace os {

// Result codes in the manner of the shell: above 32 success; 2 file not found,
// 3 path not found, 5 access denied, 31 no association. A file that would run as
// a program (executable, script, desktop entry) is never started: 5.
int OpenDocument(const QString& path);

// True when opening `path` would start a program rather than show a document.
bool IsProgramFile(const QString& path);

// Moves the file to the desktop's trash, as the freedesktop.org trash rules
// place it: the home trash ($XDG_DATA_HOME/Trash, made when missing) for a file
// on its disk, else the trash at the top of the file's own disk. True when the
// file went there; false when it does not exist; raises VbError when no trash
// can be had for it or the move fails. Nothing is ever written elsewhere.
bool MoveToTrash(const QString& path);

} // namespace os

#pragma once
// File system helpers in the manner of the scripting runtime's file system
// object: names, existence, copies, listings. Paths given may use '\' or '/';
// paths returned use '/'. File names match without regard to case, an exact
// match first; "the first file that matches" is the first in case-insensitive
// name order. Failures raise VbError with the runtime's numbers (53 file not
// found, 70 permission denied, 76 path not found, 58 file already exists).

#include <QString>
#include <QStringList>

namespace os {

// '\' becomes '/'; runs of separators collapse to one (a leading "//" too).
QString NormalizePath(const QString& path);
// The folder with exactly one trailing '/'.
QString WithTrailingSlash(const QString& folder);

QString GetFileName(const QString& path);         // last component
QString GetParentFolderName(const QString& path); // without trailing '/'
QString GetBaseName(const QString& path);         // last component without the part after its last dot
QString GetExtensionName(const QString& path);    // the part after the last dot of the last component, or ""

bool FileExists(const QString& path); // an ordinary file (not a folder)
bool FolderExists(const QString& path);

// The existing entry of `folder` named `name`: exact match first, then the first
// case-insensitive match in name order. "" when none.
QString FindFileNoCase(const QString& folder, const QString& name);
// The path with every component resolved without regard to case, as far as it exists
// ("" when some folder or the file does not exist).
QString ResolvePathNoCase(const QString& path);

// Ordinary files of `folder` matching a wildcard pattern ("*.str"), compared
// without regard to case, in case-insensitive name order (full paths).
QStringList ListFiles(const QString& folder, const QString& pattern = QStringLiteral("*"));

// Copies a file through a hidden temporary file beside the target, written to
// disk and then renamed into place: the target is never missing nor half
// written, whatever fails. Without overwrite an existing target is refused (58),
// also one that appears meanwhile; a read-only target is refused (70). Failures
// name the target or its folder with their cause (70 permission denied, 61 disk full).
void CopyFile(const QString& source, const QString& target, bool overwrite = true);
// Copies a file into a new file `target` (refused when it exists), written to disk.
void CopyToNewFile(const QString& source, const QString& target);
// Renames `source` to `target`, replacing it in one step when it exists.
void RenameOver(const QString& source, const QString& target);
// The runtime's error for a failed system call on `path` (errno `error`).
[[noreturn]] void RaiseSystemError(int error, const QString& path);
// A name for a hidden temporary file beside `target`, not used yet:
// "." + the target's name + ".~" + five hex digits + `ending`.
QString HiddenTemporaryName(const QString& target, const QString& ending);
// True when the file cannot be written by us: its mode gives its owner no
// write permission (the read-only attribute), or we may not write it.
bool IsReadOnly(const QString& path);
// Copies a folder's regular files and subfolders into target (created when
// missing), overwriting; links, pipes, sockets and devices are left out.
void CopyFolder(const QString& source, const QString& target);
void DeleteFile(const QString& path);
// Renames within a folder or moves; refuses to replace an existing target.
void MoveFile(const QString& source, const QString& target);
void CreateFolder(const QString& path); // one level
// A fresh name in the manner of the file system object: "rad" + 5 hex digits + ".tmp".
QString GetTempName();

} // namespace os

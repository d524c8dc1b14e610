#include "frame/LayoutWriter.h"

#include "platform/os/FileSystem.h"
#include "platform/os/TempFolders.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Every entry of `folder` named `name` in any case.
QStringList entriesNoCase(const QString& folder, const QString& name) {
    QStringList out;
    for (const QString& entry :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (vb::EqualsText(entry, name)) out << folder + entry;
    return out;
}

bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
    return true;
}

// The hidden files of a layout's saves: its lock, and the temporary copies that
// a save which did not end (a crash) left behind. Spelled in lower case, so that
// the spellings of one name, which share one memo, share them too.
QString hiddenPrefix(const QString& folder, const QString& targetName) {
    return folder + QLatin1Char('.') + targetName.toLower();
}

void removeLeftTemporaries(const QString& folder, const QString& targetName) {
    const QString prefix = QLatin1Char('.') + targetName.toLower() + QStringLiteral(".~");
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.startsWith(prefix)) QFile::remove(folder + entry);
}

} // namespace

QString FindMemoFile(const QString& tablePath) {
    const QString path = os::NormalizePath(tablePath);
    const QString name = os::GetFileName(path);
    if (name.size() < 3) return {};
    const QString found =
        os::FindFileNoCase(os::GetParentFolderName(path), name.left(name.size() - 3) + QStringLiteral("fpt"));
    return found.isEmpty() || !os::FileExists(found) ? QString() : os::NormalizePath(found);
}

void RaiseMemoNameTaken(const QString& layoutPath, const QString& dataTable) {
    const QString name = os::GetFileName(layoutPath);
    vb::Raise(vb::err::FileAlreadyExists,
              QStringLiteral("The layout ") + layoutPath +
                  QStringLiteral(" cannot be saved: its memo file ") + name.left(name.size() - 4) +
                  QStringLiteral(".fpt would take the place of the memo of the data "
                                 "table ") +
                  os::GetFileName(dataTable) + QStringLiteral(". Choose another name."));
}

void WriteLayoutTable(const QString& source, const QString& target,
                      const std::function<void(dbase::DbfTable& table)>& edit) {
    const QString src = os::NormalizePath(source);
    const QString dst = os::NormalizePath(target);
    const QString folder = os::WithTrailingSlash(os::GetParentFolderName(dst));
    const QString targetName = os::GetFileName(dst);
    if (targetName.size() < 5)
        vb::Raise(vb::err::BadFileNameOrNumber, QStringLiteral("Bad file name or number: ") + dst);
    if (!os::FileExists(src)) vb::Raise(vb::err::FileNotFound, QStringLiteral("File not found: ") + src);
    if (!os::FolderExists(folder))
        vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: ") + folder);

    const QString baseName = targetName.left(targetName.size() - 4);
    const QString memoName = baseName + QStringLiteral(".fpt");
    const QStringList dataTables = entriesNoCase(folder, baseName + QStringLiteral(".dbf"));
    if (!dataTables.isEmpty()) RaiseMemoNameTaken(dst, dataTables.first());

    os::WriterLock lock(hiddenPrefix(folder, targetName) + QStringLiteral(".lock"));
    removeLeftTemporaries(folder, targetName);
    const QStringList oldTables = entriesNoCase(folder, targetName);
    const QStringList oldMemos = entriesNoCase(folder, memoName);
    for (const QString& file : oldTables + oldMemos)
        if (os::IsReadOnly(file))
            vb::Raise(vb::err::PermissionDenied,
                      QStringLiteral("Permission denied: ") + file + QStringLiteral(" is read-only"));

    const QString srcMemo = FindMemoFile(src);
    const QString tmpTable = os::HiddenTemporaryName(folder + targetName.toLower(), QStringLiteral(".tbl"));
    QString tmpMemo = tmpTable;
    tmpMemo.chop(3);
    tmpMemo += QStringLiteral("fpt");
    const QString newMemo = folder + memoName;
    try {
        os::CopyToNewFile(src, tmpTable);
        if (!srcMemo.isEmpty()) os::CopyToNewFile(srcMemo, tmpMemo);
        {
            std::unique_ptr<dbase::DbfTable> table =
                dbase::DbfTable::open(tmpTable, dbase::DbfTable::Mode::ReadWrite);
            edit(*table);
            table->flush();
        }
        // The memo first, then the table: the table is what the layout's readers
        // look for, and it comes with its memo in place. A memo that is the same
        // as the one there stays as it is.
        if (!srcMemo.isEmpty()) {
            if (QFileInfo::exists(newMemo) && sameBytes(tmpMemo, newMemo))
                QFile::remove(tmpMemo);
            else
                os::RenameOver(tmpMemo, newMemo);
        }
        os::RenameOver(tmpTable, dst);
    } catch (vb::VbError& e) {
        QFile::remove(tmpTable);
        QFile::remove(tmpMemo);
        // The copies are ours: what befell them befell the layout.
        e.Description.replace(tmpTable, dst);
        e.Description.replace(tmpMemo, newMemo);
        throw;
    } catch (...) {
        QFile::remove(tmpTable);
        QFile::remove(tmpMemo);
        throw;
    }
    // Other spellings of the table and its memo are older versions (the readers
    // find tables and memos without regard to case); a table without memo keeps none.
    for (const QString& file : oldTables)
        if (file != dst) QFile::remove(file);
    for (const QString& file : oldMemos)
        if (srcMemo.isEmpty() || file != newMemo) QFile::remove(file);
}

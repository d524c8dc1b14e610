/*
 * Keeps the state and rules of the layout Save As dialog apart from its widgets: public fields
 * hold what is shown, and changed() tells the window to redraw. Form_Load fills the list from
 * InitDir, so the caller sets InitDir and FileName first. Clicks, label edits and the Delete key
 * then act on the list and on the files behind it. Renaming and deleting go by m_remembered, the
 * name on disk, and not by the label, which can differ after a failed rename. cmdSave_Click leaves
 * a full path in FileName only when the name is accepted, and the caller must read it before
 * ResetDefault destroys the form.
 */
#include "frame/frmSaveAs.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {
// Hands out a reference to the pointer itself, so that Default can fill it and ResetDefault can
// empty it.
std::unique_ptr<frmSaveAs>& instance() {
    static std::unique_ptr<frmSaveAs> form;
    return form;
}

QString join(const QString& folder, const QString& name) {
    return os::WithTrailingSlash(folder) + name;
}

// A name that the file system can hold in this folder: no separators, no NUL,
// not "." or "..".
bool isPlainFileName(const QString& name) {
    // An empty name passes this test, so callers deal with it beforehand.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

// The entry of `folder` named `name` in any case, other than `except` ("" when none).
QString existingOtherThan(const QString& folder, const QString& name, const QString& except) {
    // Hidden entries and folders count too, because they also occupy a name. The exception is
    // compared exactly: renaming "Sales.str" to "SALES.str" is not blocked by the file itself, but
    // a separate "sales.STR" does block it.
    QDir dir(os::NormalizePath(folder));
    for (const QString& entry :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (vb::EqualsText(entry, name) && entry != except) return entry;
    return {};
}
} // namespace

// Creates the form on first use and then returns the same one until ResetDefault. References
// obtained earlier dangle after that.
frmSaveAs& frmSaveAs::Default() {
    if (!instance()) instance() = std::make_unique<frmSaveAs>();
    return *instance();
}

void frmSaveAs::ResetDefault() {
    instance().reset();
}

QString frmSaveAs::Extension() const {
    return gIsDtr ? QStringLiteral("DTR") : QStringLiteral("STR");
}

QString FileTypeDescription(const QString& fileName) {
    QString ext = os::GetExtensionName(fileName);
    return ext.isEmpty() ? QStringLiteral("File") : vb::UCase(ext) + QStringLiteral(" File");
}

// Starts from a clean state and raises a VbError when InitDir does not exist, which the caller has
// to handle.
void frmSaveAs::Form_Load() {
    lvFiles.clear();
    lvFilesSelected = -1;
    m_remembered.clear();
    ReportView = false;
    SortColumn = -1;
    SortDescending = false;
    if (!os::FolderExists(InitDir))
        vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: ") + os::NormalizePath(InitDir));
    const QString ext = Extension();
    for (const QString& path : os::ListFiles(InitDir)) {
        // Leaves out memos and layouts of the other kind.
        if (!vb::EqualsText(os::GetExtensionName(path), ext)) continue;
        QFileInfo info(path);
        Item item;
        item.Text = info.fileName();
        item.sizeBytes = info.size();
        item.Size = QString::number(info.size());
        item.Type = FileTypeDescription(item.Text);
        item.Modified = vb::CStr(info.lastModified());
        lvFiles.push_back(item);
    }
    // Only the base name is offered, since cmdSave_Click adds the extension itself.
    txtFileName = os::GetBaseName(FileName);
    Width = kMinWidth;
    Height = kMinHeight;
    emit changed();
}

void frmSaveAs::Form_Unload() {}

// Closing by the window's close box counts as cancelling. Other ways of unloading keep FileName,
// so the path set by cmdSave_Click survives. Returning false lets the unload go on.
bool frmSaveAs::Form_QueryUnload(UnloadMode mode) {
    if (mode == vbFormControlMenu) FileName.clear();
    return false;
}

void frmSaveAs::OptDet_Click() {
    ReportView = true;
    emit changed();
}

void frmSaveAs::OptList_Click() {
    ReportView = false;
    emit changed();
}

// The direction flips with each valid click, whichever column it hits, so the first click after
// loading sorts descending.
void frmSaveAs::lvFiles_ColumnClick(int column) {
    if (column < 0 || column > 3) return;
    SortColumn = column;
    SortDescending = !SortDescending;
    // Sorting moves the rows, so the selection is kept by file name and its index is looked up
    // again afterwards.
    QString selected = lvFilesSelected >= 0 && lvFilesSelected < int(lvFiles.size())
                           ? lvFiles[size_t(lvFilesSelected)].Text
                           : QString();
    auto text = [column](const Item& i) {
        switch (column) {
        case 1:
            return i.Size;
        case 2:
            return i.Type;
        case 3:
            return i.Modified;
        default:
            return i.Text;
        }
    };
    bool descending = SortDescending;
    // Both comparisons are strict, as the sort requires; equal rows keep their previous order.
    std::stable_sort(lvFiles.begin(), lvFiles.end(), [&](const Item& a, const Item& b) {
        int c = QString::compare(text(a), text(b), Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
    lvFilesSelected = -1;
    for (size_t i = 0; i < lvFiles.size(); ++i)
        if (!selected.isEmpty() && lvFiles[i].Text == selected) lvFilesSelected = int(i);
    emit changed();
}

void frmSaveAs::lvFiles_ItemClick(int index) {
    if (index < 0 || index >= int(lvFiles.size())) return;
    lvFilesSelected = index;
    m_remembered = lvFiles[size_t(index)].Text;
    txtFileName = os::GetBaseName(m_remembered);
    emit changed();
}

// m_remembered changes only after a successful rename. After a failure it still names the real
// file, so the next edit of the label tries again from there.
void frmSaveAs::lvFiles_AfterLabelEdit(int index, const QString& newText, bool& cancel) {
    cancel = false;
    if (index < 0 || index >= int(lvFiles.size())) return;
    // An edit can begin without a click having set the name; the row's text is then still the name
    // on disk.
    if (m_remembered.isEmpty()) m_remembered = lvFiles[size_t(index)].Text;
    if (newText.isEmpty()) { // nothing to rename to: the label goes back
        cancel = true;
        return;
    }
    if (newText == m_remembered) return;
    try {
        renameLayout(newText);
        lvFiles[size_t(index)].Text = newText;
        lvFiles[size_t(index)].Type = FileTypeDescription(newText);
        m_remembered = newText;
    } catch (const vb::VbError& e) {
        // The label keeps what the user typed; the file keeps its name.
        lvFiles[size_t(index)].Text = newText;
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
    emit changed();
}

// Reports failure by raising a VbError, never by a return value. The name checks, for the table
// and for its memo, come before the first rename, so a refused name changes nothing on disk.
void frmSaveAs::renameLayout(const QString& newText) {
    if (!isPlainFileName(newText))
        vb::Raise(vb::err::BadFileNameOrNumber, QStringLiteral("Bad file name or number"));
    const QString folder = os::NormalizePath(InitDir);
    const QString oldTable = join(folder, m_remembered);
    if (!os::FileExists(oldTable))
        vb::Raise(vb::err::FileNotFound, QStringLiteral("File not found: ") + oldTable);
    // On this file system a rename replaces a target silently, and names that differ
    // only in case are different files: refuse any name the folder uses in any case.
    if (!existingOtherThan(folder, newText, m_remembered).isEmpty())
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists"));

    QString oldMemo = os::FindFileNoCase(folder, os::GetBaseName(m_remembered) + QStringLiteral(".FPT"));
    if (!oldMemo.isEmpty()) oldMemo = os::NormalizePath(oldMemo);
    // The memo follows the new base name and takes ".FPT" in upper case: renaming "sales.str" to
    // "march.str" turns "sales.fpt" into "march.FPT".
    const QString newMemoName = os::GetBaseName(newText) + QStringLiteral(".FPT");
    // A memo under the new name belongs to another table: the renamed one would read it as its own.
    if (!existingOtherThan(folder, newMemoName, oldMemo.isEmpty() ? QString() : os::GetFileName(oldMemo))
             .isEmpty())
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists"));

    const QString newTable = join(folder, newText);
    if (QFileInfo(oldTable).fileName() != newText && QFileInfo::exists(newTable))
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists"));
    if (!QFile::rename(oldTable, newTable))
        vb::Raise(vb::err::PathFileAccessError, QStringLiteral("Path/File access error"));
    // Nothing to do when the memo already has the right name, as when "Sales.str" becomes
    // "Sales.STR" beside "Sales.FPT".
    if (!oldMemo.isEmpty() && os::GetFileName(oldMemo) != newMemoName) {
        if (!QFile::rename(oldMemo, join(folder, newMemoName))) {
            QFile::rename(newTable, oldTable); // table and memo move together or not at all
            vb::Raise(vb::err::PathFileAccessError, QStringLiteral("Path/File access error"));
        }
    }
}

// Key code 46 is Delete. The memo is touched only after the table has gone, so a deletion that
// does not take place leaves the pair together.
void frmSaveAs::lvFiles_KeyUp(int keyCode) {
    if (keyCode != 46 || m_remembered.isEmpty()) return;
    const QString folder = os::NormalizePath(InitDir);
    if (!SendToRecycleBin(join(folder, m_remembered), true)) return;
    // Upper case on both sides makes the extension match however it was typed: "Sales.str" becomes
    // "SALES.STR" and then "SALES.FPT", which is looked up regardless of case.
    QString memoName =
        vb::Replace(vb::UCase(m_remembered), QStringLiteral(".") + Extension(), QStringLiteral(".FPT"));
    QString memo = os::FindFileNoCase(folder, memoName);
    if (!memo.isEmpty()) SendToRecycleBin(memo, false);
    if (lvFilesSelected >= 0 && lvFilesSelected < int(lvFiles.size()))
        lvFiles.erase(lvFiles.begin() + lvFilesSelected);
    lvFilesSelected = -1;
    // Forgotten so that another Delete does not act on a file that is gone.
    m_remembered.clear();
    emit changed();
}

// Each refusal clears FileName and returns without Unload, so the dialog stays open for another
// try.
void frmSaveAs::cmdSave_Click() {
    const QString name = txtFileName;
    FileName = join(InitDir, name) + QStringLiteral(".") + Extension();
    if (vb::Trim(name).isEmpty()) {
        vb::MsgBox(QStringLiteral("File name not specified"), vb::vbCritical);
        FileName.clear();
        return;
    }
    if (!isPlainFileName(name)) {
        vb::MsgBox(QStringLiteral("This file name is not valid, change file name"), vb::vbCritical);
        FileName.clear();
        return;
    }
    const QString base = os::GetBaseName(FileName);
    // The dot keeps longer names apart: "Sales" clashes with "sales.fpt" and "Sales.STR" but not
    // with "Sales2.str". Any extension counts, because a memo left under this base name would be
    // taken for the new layout's own.
    const QString prefix = base + QStringLiteral(".");
    for (const QString& path : os::ListFiles(os::GetParentFolderName(FileName))) {
        if (os::GetFileName(path).startsWith(prefix, Qt::CaseInsensitive)) {
            vb::MsgBox(QStringLiteral("This file already exists, change file name"), vb::vbCritical);
            FileName.clear();
            return;
        }
    }
    Unload();
}

// FileName must be cleared, as it still holds the name that the caller proposed.
void frmSaveAs::cmdCancel_Click() {
    FileName.clear();
    Unload();
}

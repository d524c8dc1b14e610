// Saving: the report folder of the "save" command, the layouts folder of
// "saveas", and the writing of a layout table from the field arrays.

#include "frame/LayoutWriter.h"
#include "frame/ProgramFolder.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmMain.h"
#include "frame/frmSaveAs.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "report/PublicModule.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The returned text includes the dot, so it can be appended straight to a caption or folder name:
// "Sales" becomes "Sales.dtr" when gIsDtr is set and "Sales.str" otherwise.
QString layoutExtension() {
    return gIsDtr ? QStringLiteral(".dtr") : QStringLiteral(".str");
}

// Linear search in which the first match wins. The pointer leads into the array passed in, so it
// holds only while that array is neither changed nor destroyed. A null result means that no field
// has the name.
const FieldInfo* findByName(const FieldArray& fields, const QString& name) {
    for (const FieldInfo& f : fields)
        if (vb::EqualsText(f.FName, name)) return &f;
    return nullptr;
}

// Turns a missing column into a VbError instead of a negative index. writeArrangement looks up its
// columns before its row loops, so a table that lacks one is refused before any row has been
// changed.
int fieldIndex(const dbase::DbfTable& table, const char* name) {
    int index = table.fieldIndex(QString::fromLatin1(name));
    if (index < 0)
        vb::Raise(
            vb::err::ItemNotFound,
            QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                           "ordinal: ") +
                QString::fromLatin1(name));
    return index;
}

// DBF character fields are padded with blanks to their full width. Without the trim, names would
// not match the field arrays and a blank Layout would not count as empty.
QString trimmedText(const dbase::DbfTable& table, std::uint32_t record, int field) {
    return vb::Trim(vb::CStr(table.value(record, field)));
}

// The columns the arrangement changes, row by row, as the layout kind says.
void writeArrangement(dbase::DbfTable& table) {
    const int fname = fieldIndex(table, "FName");
    if (gIsDtr) {
        const int fdesc = fieldIndex(table, "FDesc");
        const int level = fieldIndex(table, "Level");
        const int displayed = fieldIndex(table, "Displayed");
        const int divisor = fieldIndex(table, "Divisor");
        for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
            // Deleting a DBF record only marks it, so such rows still count in recordCount() and
            // have to be passed over.
            if (table.isDeleted(r)) continue;
            const FieldInfo* f = findByName(gDimensions, trimmedText(table, r, fname));
            // A row whose name is not among the dimensions is hidden, and its other columns keep
            // what the source table held.
            if (!f) {
                table.setValue(r, displayed, false);
                continue;
            }
            table.setValue(r, fdesc, f->FDesc);
            table.setValue(r, level, int(f->Level));
            table.setValue(r, displayed, f->Displayed);
            table.setValue(r, divisor, int(f->Divisor));
        }
        return;
    }
    const int layout = fieldIndex(table, "Layout");
    const int ftype = fieldIndex(table, "FType");
    const int level = fieldIndex(table, "Level");
    const int fdec = fieldIndex(table, "FDec");
    const int showTotal = fieldIndex(table, "ShowTotal");
    for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
        if (table.isDeleted(r)) continue;
        const QString name = trimmedText(table, r, fname);
        // Here a filled Layout column marks the row as a dimension. A name that gDimensions does
        // not hold leaves the row as it was, unlike the branch above, which hides it.
        if (!trimmedText(table, r, layout).isEmpty()) {
            if (const FieldInfo* d = findByName(gDimensions, name)) {
                table.setValue(r, layout, d->Layout);
                table.setValue(r, level, int(d->Level));
                table.setValue(r, fdec, int(d->FDec));
                table.setValue(r, showTotal, d->ShowTotal);
            }
        } else if (vb::UCase(trimmedText(table, r, ftype)) == QLatin1String("N")) {
            // Reached only with a blank Layout and FType "N". Layout and FDec stay untouched,
            // because only the level and the total switch are taken from gVariables.
            if (const FieldInfo* v = findByName(gVariables, name)) {
                table.setValue(r, level, int(v->Level));
                table.setValue(r, showTotal, v->ShowTotal);
            }
        }
    }
}

// A new report folder gets its own copy of the data table and memo. A table
// that the folder holds already (the data's own folder, or one that another
// program keeps up to date) is never replaced by the working copy, and the
// layout named after the folder must not take the data memo's name.
void refuseDataCopyInto(const QString& into, const QString& layout) {
    // `into` must end with a separator, since names are appended to it directly. The memo is
    // looked up beside the source table, and its name is checked in the target only when there is
    // one.
    const QString memo = FindMemoFile(gDataFolder + gDataTable);
    QStringList names{gDataTable};
    if (!memo.isEmpty()) names << os::GetFileName(memo);
    for (const QString& name : names)
        if (!os::FindFileNoCase(into, name).isEmpty())
            vb::Raise(vb::err::FileAlreadyExists,
                      QStringLiteral("The folder ") + os::GetParentFolderName(into) +
                          QStringLiteral(" already holds the data table ") + name +
                          QStringLiteral(": a report saved there would replace it. Choose another folder."));
    // A layout's memo shares its base name. Saving into a folder "Sales" makes the layout
    // "Sales.str"; if the data table is "Sales.dbf", both would claim the same memo file. The test
    // applies even when the data has no memo at present.
    if (vb::EqualsText(os::GetBaseName(layout), os::GetBaseName(gDataTable)))
        RaiseMemoNameTaken(layout, into + gDataTable);
}

// The table goes first and the memo second, so a failed memo copy has exactly one file to undo.
// The error is thrown again, which stops SaveReport before it writes a layout beside missing data.
void copyDataInto(const QString& into) {
    const QString table = gDataFolder + gDataTable;
    const QString memo = FindMemoFile(table);
    os::CopyFile(table, into + gDataTable, false);
    if (memo.isEmpty()) return;
    try {
        os::CopyFile(memo, into + os::GetFileName(memo), false);
    } catch (const vb::VbError&) {
        QFile::remove(into + gDataTable); // a table is never left without its memo
        throw;
    }
}

} // namespace

// Does nothing while no data table is open. The chosen path is used for this one write only:
// gLayoutPath is not set here, so a later SaveReport still goes by the folder it knew before.
void frmMain::SaveLayoutAs() {
    if (gDataTable.isEmpty()) return;
    try {
        frmSaveAs& dialog = frmSaveAs::Default();
        dialog.InitDir = LayoutsFolder();
        // Form_Load strips the extension again for the name box: "Sales.dtr" is shown as "Sales".
        dialog.FileName = Caption + layoutExtension();
        dialog.ShowModal();
        // Copied out first, because ResetDefault destroys the form that holds it.
        const QString path = dialog.FileName;
        frmSaveAs::ResetDefault();
        if (!path.isEmpty()) WriteLayoutFile(path);
    } catch (const vb::VbError& e) {
        // The error may have come before the reset above. Resetting a second time does nothing.
        frmSaveAs::ResetDefault();
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
}

// A known gLayoutPath means that the report already has its folder, so only the layout is written.
// Otherwise the user picks a folder, and the data table and memo are copied there before the
// layout.
void frmMain::SaveReport() {
    if (gDataTable.isEmpty()) return;
    try {
        QString folder;
        bool existing = false;
        if (!gLayoutPath.isEmpty()) {
            folder = os::GetParentFolderName(gLayoutPath);
            existing = true;
        } else {
            frmBrowseDlg& dialog = frmBrowseDlg::Default();
            dialog.labPrompt1 = QStringLiteral("Select the folder where you want to save report");
            dialog.SetOwner(this);
            dialog.SetStructFile(Caption);
            dialog.ShowModal();
            // Read before Unload and ResetDefault, after which the dialog reference must no longer
            // be used.
            folder = dialog.SelectedFolder();
            dialog.Unload();
            frmBrowseDlg::ResetDefault();
        }
        vb::HourglassGuard hourglass;
        // An empty folder means that nothing was chosen, and the save ends without a message.
        if (folder.isEmpty()) return;
        folder = os::NormalizePath(folder);
        const QString into = os::WithTrailingSlash(folder);
        // The layout takes the name of its folder: "/reports/Sales" gives
        // "/reports/Sales/Sales.str". This applies to a known folder as well as to a new one.
        const QString target = into + os::GetBaseName(folder) + layoutExtension();
        // Checked before the folder is created and before anything is copied, so a refused save
        // leaves the disk as it was.
        if (!existing) refuseDataCopyInto(into, target);
        if (!QFileInfo::exists(folder)) os::CreateFolder(folder);
        if (!existing) copyDataInto(into);
        // The report folder is remembered only once its layout is written.
        if (WriteLayoutFile(target) && !existing) gLayoutPath = target;
    } catch (const vb::VbError& e) {
        frmBrowseDlg::ResetDefault();
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

// Shows a VbError itself and reports it as false, so such an error does not reach the callers' own
// handlers. SaveReport needs the result to decide whether to remember the path; SaveLayoutAs
// ignores it. The table is written from gStructFile, with writeArrangement filling in the current
// field settings.
bool frmMain::WriteLayoutFile(const QString& path) {
    try {
        WriteLayoutTable(gStructFile, path, writeArrangement);
        return true;
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        return false;
    }
}

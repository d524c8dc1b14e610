#include "frame/frmChangeLayout.h"

#include "frame/ProgramFolder.h"
#include "frame/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "report/LayoutRules.h"
#include "report/PublicModule.h"

#include <QSet>

namespace {
std::unique_ptr<frmChangeLayout>& instance() {
    static std::unique_ptr<frmChangeLayout> form;
    return form;
}

QString kindExtension() {
    return gIsDtr ? QStringLiteral("DTR") : QStringLiteral("STR");
}

void closeQuietly(ado::Recordset& rs) {
    try {
        if (rs.State() == ado::adStateOpen) rs.Close();
    } catch (const vb::VbError&) {
    }
}
} // namespace

frmChangeLayout& frmChangeLayout::Default() {
    if (!instance()) instance() = std::make_unique<frmChangeLayout>();
    return *instance();
}

void frmChangeLayout::ResetDefault() {
    instance().reset();
}

void frmChangeLayout::Form_Load() {
    LoadLayoutList();
}

void frmChangeLayout::lvLayout_ItemClick(int index) {
    if (index >= 0 && index < lvLayout.size()) lvLayoutSelected = index;
    emit changed();
}

void frmChangeLayout::LoadLayoutList() {
    ado::Recordset work;
    QString copy;
    try {
        // The listing reads a private copy, so that nothing here holds the user's files.
        copy = CopyFolderToTemp(LayoutsFolder());
        lvLayout.clear();
        lvLayoutSelected = -1;
        if (!copy.isEmpty()) {
            const QString ext = kindExtension();
            for (const QString& file : os::ListFiles(copy)) {
                if (!vb::EqualsText(os::GetExtensionName(file), ext)) continue;
                closeQuietly(work);
                try {
                    work.Open(QStringLiteral("SELECT * FROM ") + ado::TableName(file), gConn.get(),
                              ado::adOpenStatic, ado::adLockReadOnly);
                } catch (const vb::VbError&) {
                    continue; // a layout that cannot be read is not offered; the others are
                }
                if (LayoutMatchesData(work)) lvLayout << os::GetBaseName(file);
            }
        }
        if (!lvLayout.isEmpty()) lvLayoutSelected = 0;
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
    }
    closeQuietly(work);
    if (!copy.isEmpty()) ReleaseWorkingCopy(copy);
    emit changed();
}

bool frmChangeLayout::LayoutMatchesData(ado::Recordset& layout) {
    ado::Recordset data;
    bool result = false;
    try {
        data.Open(QStringLiteral("SELECT * FROM ") + ado::TableName(gDataFolder + gDataTable) +
                      QStringLiteral(" WHERE 1=2"),
                  gConn.get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
        QSet<QString> names;
        for (int i = 0; i < data.Fields().Count(); ++i)
            names.insert(vb::UCase(vb::Trim(data.Fields().Item(i).Name())));
        // Every row must name a field of the data table, but a calculated measure,
        // whose name is its own; a table without rows fits nothing.
        const auto text = [&layout](const char* column) {
            for (int i = 0; i < layout.Fields().Count(); ++i)
                if (vb::EqualsText(layout.Fields().Item(i).Name(), QString::fromLatin1(column)))
                    return vb::CStr(layout.Fields().Item(i).Value());
            return QString();
        };
        if (layout.RecordCount() > 0) {
            layout.MoveFirst();
            result = true;
            for (; !layout.Eof(); layout.MoveNext()) {
                if (!gIsDtr && IsCalculatedMeasure(text("Layout"), text("FType"), text("Title"))) continue;
                if (!names.contains(vb::UCase(vb::Trim(text("FName"))))) {
                    result = false;
                    break;
                }
            }
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
        result = false;
    }
    closeQuietly(data);
    return result;
}

void frmChangeLayout::ApplyLayout(const QString& name) {
    frmMain& report = frmMain::Default();
    try {
        vb::HourglassGuard hourglass;
        const QString folder = LayoutsFolder();
        const QString file = name + (gIsDtr ? QStringLiteral(".dtr") : QStringLiteral(".str"));
        const QString found = os::FindFileNoCase(folder, file);
        gStructFile = found.isEmpty() ? os::WithTrailingSlash(folder) + file : os::NormalizePath(found);
        try {
            if (gRsStruct->State() == ado::adStateOpen) gRsStruct->Close();
            gRsStruct->Open(QStringLiteral("select * from ") + ado::TableName(gStructFile), gConn.get(),
                            ado::adOpenStatic, ado::adLockReadOnly);
        } catch (const vb::VbError&) {
            report.CloseReport(); // no layout table: no report, rather than the old arrays over none
            throw;
        }
        gHasClipDet = false;
        // The filters and title of the layout open before belong to it alone.
        gCriteriaSql.clear();
        gCriteriaText.clear();
        report.mReportTitle.clear();
        if (!report.LoadStructure()) {
            report.CloseReport();
            return;
        }
        gPage = 1;
        report.BuildReport();
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
        vb::RestoreCursor();
    }
}

void frmChangeLayout::cmdOk_Click() {
    if (lvLayoutSelected >= 0 && lvLayoutSelected < lvLayout.size()) ApplyLayout(lvLayout[lvLayoutSelected]);
    Unload();
}

void frmChangeLayout::cmdApply_Click() {
    if (lvLayoutSelected >= 0 && lvLayoutSelected < lvLayout.size()) ApplyLayout(lvLayout[lvLayoutSelected]);
}

void frmChangeLayout::cmdCancel_Click() {
    Unload();
}

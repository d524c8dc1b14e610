// The report window's life: its default instance, Load, first activation and
// Unload, which ends the program; its size; building and closing the open report.

#include "frame/frmMain.h"

#include "frame/MDIForm1.h"
#include "output/frmPrint.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

namespace {
std::unique_ptr<frmMain>& instance() {
    static std::unique_ptr<frmMain> form;
    return form;
}

template <class F> void quietly(F&& step) {
    try {
        step();
    } catch (const vb::VbError&) {
    }
}
} // namespace

frmMain::frmMain() {
    VSFlexGrid1.SetFontName(QStringLiteral("Tahoma"));
    BindGridEvents();
    BindPreview();
    SetMainWindowActivation([] { frmMain::Default().Form_Activate(); });
}

frmMain::~frmMain() {
    UnbindPreview();
}

ValueLists& frmMain::FieldLists() {
    return MDIForm1::Default().cmbField;
}

ProgressSink& frmMain::Progress() {
    return MDIForm1::Default().ProgressBar1;
}

frmMain& frmMain::Default() {
    if (!instance()) instance() = std::make_unique<frmMain>();
    return *instance();
}

void frmMain::ResetDefault() {
    instance().reset();
}

void frmMain::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Forms::Add(this);
    Form_Load();
}

void frmMain::Unload() {
    if (!m_loaded) return;
    m_loaded = false;
    Form_Unload();
    Forms::Remove(this);
    EndProgram();
}

void frmMain::Form_Load() {
    mFirstActivate = true;
}

void frmMain::Form_Activate() {
    if (!mFirstActivate) return;
    mFirstActivate = false;
    try {
        QString argument = CommandLine;
        if (!OpenCorvex(argument)) {
            Unload(); // a refused open, or a fixed-format report already previewed
            return;
        }
        if (!CommandLine.isEmpty()) BuildReport();
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

void frmMain::Form_Unload() {
    // Every step goes on after a failure: the program is ending.
    ClearFieldArrays();
    quietly([this] {
        if (gRsData && gRsData->State() == ado::adStateOpen) gRsData->Close();
    });
    quietly([this] {
        if (gConn && gConn->State() == ado::adStateOpen) gConn->Close();
    });
}

void frmMain::FitWindowToMainWindow() {
    quietly([this] {
        const MDIForm1& main = MDIForm1::Default();
        Width = main.ScaleWidth;
        Height = main.ScaleHeight;
        ScaleWidth = main.ScaleWidth;
        ScaleHeight = main.ScaleHeight;
        NotifyChanged();
    });
}

void frmMain::FitGridToWindow() {
    FitWindowToMainWindow();
    quietly([this] {
        // The narrow fixed column exists before the first build sets the grid's shape.
        if (VSFlexGrid1.Cols() == 0) VSFlexGrid1.SetCols(1);
        VSFlexGrid1.SetColWidth(0, 250);
    });
}

void frmMain::ClearFieldArrays() {
    gDimensions.Erase();
    gVariables.Erase();
    mPageDescriptors.clear();
    mPageTotalLevels.clear();
    mAcrossChains.clear();
    gAcrossNames.clear();
    gPageSql.clear();
}

void frmMain::BuildReport() {
    if (gIsDtr) {
        ShowDetailReport();
    } else {
        VSFlexGrid1.Clear();
        BuildSummarySql();
        BuildGrid();
    }
}

void frmMain::CloseReport() {
    quietly([] {
        if (gRsStruct && gRsStruct->State() == ado::adStateOpen) gRsStruct->Close();
    });
    quietly([this] {
        if (gRsData && gRsData->State() == ado::adStateOpen) gRsData->Close();
        mPivotBound = false;
    });
    ClearFieldArrays();
    quietly([] {
        ValueLists& lists = MDIForm1::Default().cmbField;
        for (int i = lists.UBound(); i >= 1; --i)
            if (lists.IsLoaded(i)) lists.Unload(i);
    });
    quietly([this] {
        VSFlexGrid1.Clear();
        VSFlexGrid1.SetRows(VSFlexGrid1.FixedRows());
    });
    gDataTable.clear();
    gStructFile.clear();
    gHasClipDet = false;
    gDownLevels = 0;
    gAcrossLevels = 0;
    mRowFieldList.clear();
    mBlockStartCols.clear();
    mReportTitle.clear();
    mLayoutCaption.clear();
    Caption = QStringLiteral("Corvex");
    MDIForm1::Default().SetCaption(QStringLiteral("Corvex Report"));
    emit changed();
}

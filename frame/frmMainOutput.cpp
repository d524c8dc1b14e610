// The report window's output and chart commands, which the toolbar and the
// open argument reach: print preview, exports, fixed-format reports, charts.
// The print preview, the exports and the fixed-format reports hand their work
// to output/, the charts to charts/.

#include "frame/frmMain.h"

#include "charts/frmGraph.h"
#include "frame/MDIForm1.h"
#include "output/ExcelExport.h"
#include "output/FixedFormats.h"
#include "output/ReportCriteria.h"
#include "output/ReportedEvent.h"
#include "output/TextExport.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"

namespace {
// What the preview reads of the report window and the main window.
class PreviewPlace : public PreviewSurroundings {
public:
    explicit PreviewPlace(const frmMain& report) : m_report(report) {}
    QString ReportCaption() const override { return m_report.Caption; }
    QRect ReportWindowRect() const override {
        return {m_report.Left, m_report.Top, m_report.Width, m_report.Height};
    }
    bool HelpButtonVisible() const override {
        return MDIForm1::Default().Toolbar1.IsVisible(QStringLiteral("help"));
    }

private:
    const frmMain& m_report;
};
} // namespace

void frmMain::BindPreview() {
    m_previewPlace = std::make_unique<PreviewPlace>(*this);
    SetPreviewSurroundings(m_previewPlace.get());
}

void frmMain::UnbindPreview() {
    SetPreviewSurroundings(nullptr);
    m_previewPlace.reset();
}

QString frmMain::GetReportCriteria() const {
    return ::GetReportCriteria(gCriteriaText, mReportTitle);
}

void frmMain::PrintPreviewGrid() {
    if (VSFlexGrid1.Rows() == VSFlexGrid1.FixedRows() || gDataTable.isEmpty()) return;
    // A failure while the preview loads and sets its page up has no handler of
    // the preview's own: it is reported here, and the preview is released.
    RunReported([this] {
        ReleaseDefaultOnExit<frmPrint> release;
        frmPrint& preview = frmPrint::Default();
        SetUpGridPreview(preview, VSFlexGrid1, GetReportCriteria());
        preview.ShowModal();
    });
}

void frmMain::ExportToExcel() {
    output::ExportToExcel(*this, Caption, GetReportCriteria());
}
void frmMain::ExportToText() {
    output::ExportToText(*this, Caption);
}
void frmMain::PrintFixedFormat1() {
    PrintFixedFormat(FixedFormat::Format1, VSFlexGrid1, mLayoutCaption);
}
void frmMain::PrintProgramLog() {
    PrintFixedFormat(FixedFormat::ProgramLog, VSFlexGrid1, mLayoutCaption);
}
void frmMain::PrintFixedFormat3() {
    PrintFixedFormat(FixedFormat::Format3, VSFlexGrid1, mLayoutCaption);
}
void frmMain::ShowGraph(const QString& kind) {
    MDIForm1& main = MDIForm1::Default();
    charts::GraphRequest request;
    request.graphType = kind;
    request.grid = &VSFlexGrid1;
    request.columnTotals = &mColumnTotalLevels;
    request.reportCaption = Caption;
    request.reportCriteria = [this] { return GetReportCriteria(); };
    request.clientWidth = main.ScaleWidth;
    request.clientHeight = main.ScaleHeight;
    request.releaseGraph3D = [] { MDIForm1::Default().Toolbar1.Release(QStringLiteral("graph3D")); };
    if (!charts::ShowGraph(request)) main.Toolbar1.Press(QStringLiteral("report"));
}

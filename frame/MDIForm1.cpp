// The main window's model and the command router of its toolbar.

#include "frame/MDIForm1.h"

#include "designer/frmDesign.h"
#include "frame/frmAbout.h"
#include "frame/frmChangeLayout.h"
#include "frame/frmMain.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

namespace {
std::unique_ptr<MDIForm1>& instance() {
    static std::unique_ptr<MDIForm1> form;
    return form;
}
} // namespace

void ProgressBar::SetMin(int v) {
    m_min = v;
    emit changed();
}

void ProgressBar::SetMax(int v) {
    m_max = v;
    emit changed();
}

void ProgressBar::SetValue(int v) {
    if (v < m_min || v > m_max) vb::Raise(380, QStringLiteral("Invalid property value"));
    m_value = v;
    emit changed();
}

MDIForm1& MDIForm1::Default() {
    if (!instance()) instance() = std::make_unique<MDIForm1>();
    return *instance();
}

void MDIForm1::ResetDefault() {
    instance().reset();
}

QStringList MDIForm1::ImageListKeys() {
    return {QStringLiteral("open"),       QStringLiteral("save"),         QStringLiteral("ExportToExcel"),
            QStringLiteral("fmt"),        QStringLiteral("preview"),      QStringLiteral("criteria"),
            QStringLiteral("ZentioLogo"), QStringLiteral("saveas"),       QStringLiteral("layout"),
            QStringLiteral("graph2D"),    QStringLiteral("graph3D"),      QStringLiteral("help"),
            QStringLiteral("Grid"),       QStringLiteral("changeLayout"), QStringLiteral("hand"),
            QStringLiteral("text")};
}

void MDIForm1::SetCaption(const QString& caption) {
    m_caption = caption;
    emit captionChanged();
}

void MDIForm1::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Forms::Add(this);
    MDIForm_Load();
}

void MDIForm1::Unload() {
    if (!m_loaded) return;
    // The children go first; the report window's unload ends the program.
    CloseOtherWindows();
    m_loaded = false;
    Forms::Remove(this);
    frmMain& report = frmMain::Default();
    if (report.IsLoaded()) report.Unload();
    EndProgram();
}

void MDIForm1::MDIForm_Load() {
    frmMain::Default().Load();
}

void MDIForm1::MDIForm_Activate() {
    StatusBar1.Width = ScaleWidth;
    StatusBar1.PanelWidths[1] = 4000;
    emit StatusBar1.changed();
}

void MDIForm1::ClickButton(const QString& key) {
    ToolbarButton* button = Toolbar1.Find(key);
    if (button && button->Kind == ToolbarButton::Style::ButtonGroup) Toolbar1.Press(key);
    Toolbar1_ButtonClick(key);
}

void MDIForm1::Toolbar1_ButtonClick(const QString& key) {
    frmMain& report = frmMain::Default();
    if (key == QLatin1String("save")) {
        report.SaveReport();
    } else if (key == QLatin1String("open")) {
        report.OpenLayoutFile();
    } else if (key == QLatin1String("saveas")) {
        report.SaveLayoutAs();
    } else if (key == QLatin1String("preview")) {
        report.PrintPreviewGrid();
    } else if (key == QLatin1String("criteria")) {
        if (IsReportOpen())
            vb::MsgBox(report.GetReportCriteria(), vb::vbOKOnly, QStringLiteral("Report Criteria"));
    } else if (key == QLatin1String("layout")) {
        if (IsReportOpen()) {
            // Every showing starts from a fresh designer on the field arrays as they are.
            ReleaseDefaultOnExit<frmDesign> release;
            frmDesign& design = frmDesign::Default();
            design.Report = &report;
            design.ShowModal();
        }
    } else if (key == QLatin1String("changeLayout")) {
        if (IsReportOpen()) {
            frmChangeLayout::Default().ShowModal();
            frmChangeLayout::ResetDefault();
        }
    } else if (key == QLatin1String("export")) {
        if (IsReportOpen()) report.ExportToExcel();
    } else if (key == QLatin1String("export2")) {
        if (IsReportOpen()) report.ExportToText();
    } else if (key == QLatin1String("report")) {
        CloseOtherWindows();
    } else if (key == QLatin1String("graph2D") || key == QLatin1String("graph3D")) {
        if (gAcrossLevels < 2) {
            report.ShowGraph(key == QLatin1String("graph2D") ? QStringLiteral("2D") : QStringLiteral("3D"));
        } else {
            vb::MsgBox(QStringLiteral("Graph is not possible for more than one level across!"),
                       vb::vbInformation);
            Toolbar1.Press(QStringLiteral("report"));
        }
    } else if (key == QLatin1String("help")) {
        frmAbout::Default().ShowModal();
        frmAbout::ResetDefault();
    }
}

void MDIForm1::Toolbar1_ButtonMenuClick(const QString& key) {
    frmMain& report = frmMain::Default();
    if (key == QLatin1String("fmt1"))
        report.PrintFixedFormat1();
    else if (key == QLatin1String("fmt2"))
        report.PrintProgramLog();
}

void MDIForm1::CloseOtherWindows() {
    const int n = Forms::Count();
    for (int i = 0; i < n - 2; ++i) {
        Form* form = Forms::At(2);
        if (!form) break;
        form->Unload();
    }
}

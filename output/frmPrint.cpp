// The preview window: its life, page set-up, title records, page decorations,
// search and the keys and menu of the preview. The grid print is in GridPrint.cpp.

#include "output/frmPrint.h"

#include "output/ReportCriteria.h"
#include "output/ReportedEvent.h"
#include "output/frmTitleSettings.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Rgb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

namespace {

std::unique_ptr<frmPrint>& instance() {
    static std::unique_ptr<frmPrint> form;
    return form;
}

std::shared_ptr<const printer::TextMetrics>& metricsSetting() {
    static std::shared_ptr<const printer::TextMetrics> metrics;
    return metrics;
}

std::shared_ptr<const printer::TextMetrics> MetricsForNewWindow() {
    if (metricsSetting()) return metricsSetting();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // One set of measured fonts for every preview of the run.
        static const auto qtMetrics = std::make_shared<printer::QtTextMetrics>();
        return qtMetrics;
    }
    return std::make_shared<printer::FixedTextMetrics>();
}

const PreviewSurroundings* g_surroundings = nullptr;

// Shift masks and key codes of the preview's keys.
constexpr int kNoShift = 0;
constexpr int kCtrl = 2;
constexpr int kRightButton = 2;
enum Key : int {
    KeyEscape = 27,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyF = 70,
    KeyT = 84,
    KeyF3 = 114
};

// Below a search hit, what the preview brings into view with it.
constexpr double kHitScrollMargin = 500;

} // namespace

void SetPreviewSurroundings(const PreviewSurroundings* surroundings) {
    g_surroundings = surroundings;
}

frmPrint::frmPrint() : VP(MetricsForNewWindow()) {
    HeaderShade = vb::RGB(255, 170, 170);
    VP.SetBeforeHeader([this](printer::PrintDocument&) { VP_BeforeHeader(); });
    VP.SetBeforeFooter([this](printer::PrintDocument&) { VP_BeforeFooter(); });
}

frmPrint::~frmPrint() = default;

frmPrint& frmPrint::Default() {
    if (!instance()) instance() = std::make_unique<frmPrint>();
    return *instance();
}

void frmPrint::ResetDefault() {
    instance().reset();
}

void frmPrint::SetTextMetrics(std::shared_ptr<const printer::TextMetrics> metrics) {
    metricsSetting() = std::move(metrics);
}

void SetUpGridPreview(frmPrint& preview, flexgrid::FlexGrid& grid, const QString& reportCriteria) {
    preview.ReportGrid = &grid;
    preview.ReportCriteria = CriteriaOnOneLine(reportCriteria);
    preview.MarginBottom = 720;
    preview.MarginTop = 720;
    preview.MarginLeft = 200;
    preview.MarginRight = 200;
}

// ---- The window's life -------------------------------------------------------------------

void frmPrint::Form_Load() {
    SetupPage(0);
    // A chart print's document is built before the load.
    if (PreviewMode() == Mode::Report) return LoadBandedReport();
    if (PreviewMode() != Mode::Grid) return;
    // The footer placeholder makes the document draw a footer on every page,
    // whose text VP_BeforeFooter makes.
    VP.SetHeaderText(g_surroundings ? g_surroundings->ReportCaption() : QString());
    VP.SetFooterText(QStringLiteral("X"));
    InitTitleDialogs();
    PrintGrid();
}

void frmPrint::Form_Resize() {
    try {
        if (g_surroundings) {
            const QRect place = g_surroundings->ReportWindowRect();
            Left = place.x();
            Top = place.y();
            Height = place.height();
            Width = place.width();
        }
        Caption = QStringLiteral("Print Preview of ") +
                  (g_surroundings ? g_surroundings->ReportCaption() : QString());
    } catch (const vb::VbError&) {
    }
    emit changed();
}

void frmPrint::Form_Unload() {
    GroupFormats.reset();
    ReportVariables.reset();
    Data = nullptr;
    ReportGrid = nullptr;
    vb::RestoreCursor();
}

// ---- Page set-up -------------------------------------------------------------------------

flexgrid::FlexGrid& frmPrint::Grid() const {
    if (!ReportGrid) vb::Raise(91, QStringLiteral("Object variable or With block variable not set"));
    return *ReportGrid;
}

void frmPrint::SetupPage(std::int32_t orientation) {
    IndentStep = 4;
    IndentChar = QStringLiteral(" ");
    HeaderShade = vb::RGB(255, 170, 170);
    VP.Clear();
    ClearOverlays();
    VP.SetOrientation(orientation == 1 ? printer::Orientation::Landscape : printer::Orientation::Portrait);
    VP.SetPen({0, 0, printer::PenStyle::Solid});
    m_table.SetBorders(false);
    const flexgrid::FlexGrid& grid = Grid();
    printer::FontSpec font;
    font.name = grid.FontName();
    font.size = grid.FontSize();
    font.bold = grid.FontBold();
    VP.SetFont(font);
    VP.SetMargins({MarginLeft, MarginTop, MarginRight, MarginBottom});
    PageRect = VP.PageRect();
    MaxOutlineLevel = 0;
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r)
        if (!grid.RowHidden(r))
            MaxOutlineLevel = std::max(MaxOutlineLevel, std::int32_t(grid.RowOutlineLevel(r)));
}

void frmPrint::SetHighlightPen() {
    VP.SetPen({vb::RGB(200, 0, 0), 50, printer::PenStyle::Solid});
    VP.SetBrush({0xFFFFFF, printer::BrushStyle::Transparent});
}

// ---- Title records and page decorations --------------------------------------------------

void frmPrint::InitTitleDialogs() {
    const printer::FontSpec& font = VP.HeaderFont();
    CdlgTitle1.FontName = font.name;
    CdlgTitle1.FontBold = font.bold;
    CdlgTitle1.FontItalic = font.italic;
    CdlgTitle1.FontSize = float(font.size);
    CdlgTitle1.FontUnderline = font.underline;
    CdlgTitle1.FontStrikethru = font.strikethrough;
    CdlgTitle1.Color = VP.HeaderColor();
    CdlgTitle1.Tag = VP.HeaderText();

    CdlgTitle2.FontName = font.name;
    CdlgTitle2.FontBold = false;
    CdlgTitle2.FontItalic = false;
    CdlgTitle2.FontUnderline = false;
    CdlgTitle2.FontStrikethru = false;
    CdlgTitle2.FontSize = 9;
    CdlgTitle2.Color = VP.HeaderColor();
    CdlgTitle2.Tag = ReportCriteria;
}

void frmPrint::VP_BeforeHeader() {
    VP.SetHeaderFont(TitleFont(CdlgTitle1));
    VP.SetHeaderColor(CdlgTitle1.Color);
}

QString frmPrint::FooterText(const QDate& date, std::int32_t page, bool helpButtonVisible) {
    return QStringLiteral("Kelvora") +
           (helpButtonVisible ? QStringLiteral("|Corvex|") : QStringLiteral("||")) +
           vb::Format(date, QStringLiteral("dd-mm-yyyy")) + QStringLiteral("    Page :") +
           QString::number(page);
}

void frmPrint::VP_BeforeFooter() {
    if (PreviewMode() != Mode::Grid) return;
    if (!m_footerDate.isValid()) m_footerDate = Today ? Today() : QDate::currentDate();
    const bool help = !g_surroundings || g_surroundings->HelpButtonVisible();
    VP.SetFooterText(FooterText(m_footerDate, VP.PageCount(), help));
    printer::FontSpec font;
    font.name = QStringLiteral("Times New Roman");
    font.size = 9;
    VP.SetFooterFont(font);
    VP.SetFooterColor(0xFF0000);
}

// ---- Paging, overlays and search ----------------------------------------------------------

void frmPrint::ShowPage(std::int32_t page) {
    if (VP.PageCount() == 0) return;
    m_shownPage = std::clamp(page, 1, std::int32_t(VP.PageCount()));
    emit pageRequested(m_shownPage);
}

void frmPrint::SetOverlay(std::int32_t page, const printer::RectTwips& box) {
    m_overlays[page] = box;
    emit overlaysChanged();
}

void frmPrint::ClearOverlay(std::int32_t page) {
    if (m_overlays.erase(page)) emit overlaysChanged();
}

void frmPrint::ClearOverlays() {
    if (m_overlays.empty()) return;
    m_overlays.clear();
    emit overlaysChanged();
}

void frmPrint::FindText(const QString& text) {
    if (text != FindState.Text && !text.isEmpty()) FindState = {text, 0, 0};
    const printer::PrintDocument::FindHit hit = VP.FindText(FindState.Text, FindState.Page, FindState.Y);
    if (hit.page > 0) {
        if (FindState.Page >= 1 && FindState.Page != hit.page) ClearOverlay(FindState.Page);
        FindState.Page = hit.page;
        FindState.Y = hit.rect.bottom;
        SetOverlay(hit.page, hit.rect);
        ShowPage(hit.page);
        printer::RectTwips view = hit.rect;
        view.bottom += kHitScrollMargin;
        emit boxRequested(hit.page, view);
        return;
    }
    if (FindState.Page != 0)
        vb::MsgBox(QStringLiteral("Whole document has been searched"), vb::vbInformation,
                   QStringLiteral("Not Found"));
    else
        vb::MsgBox(QStringLiteral("Search text not found"), vb::vbInformation,
                   QStringLiteral("Corvex Report"));
    FindState.Page = 0;
    FindState.Y = 0;
}

// ---- Keys, mouse and menu ------------------------------------------------------------------

void frmPrint::VP_KeyDown(int keyCode, int shift) {
    RunReported([&] {
        if (shift == kCtrl) {
            switch (keyCode) {
            case KeyF:
                mnuFind_Click();
                break;
            case KeyT:
                if (TitleCommandOffered()) mnuTitle_Click();
                break;
            case KeyHome:
                ShowPage(1);
                break;
            case KeyEnd:
                ShowPage(VP.PageCount());
                break;
            default:
                break;
            }
        } else if (shift == kNoShift) {
            switch (keyCode) {
            case KeyF3:
                FindText(QString());
                break;
            case KeyEscape:
                ClearOverlay(m_shownPage);
                break;
            case KeyPageDown:
                ShowPage(m_shownPage + 1);
                break;
            case KeyPageUp:
                ShowPage(m_shownPage - 1);
                break;
            default:
                break;
            }
        }
    });
}

void frmPrint::VP_MouseUp(int button, int shift, double x, double y) {
    Q_UNUSED(shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (button != kRightButton) return;
    if (!TitleCommandOffered()) {
        mnuSep1.Visible = false;
        mnuTitle.Visible = false;
    }
    emit popupRequested();
}

void frmPrint::mnuFind_Click() {
    RunReported([this] {
        const QString answer =
            vb::InputBox(QStringLiteral("Find What ?"), QStringLiteral("Corvex Report"), QString());
        if (!answer.isEmpty()) FindText(answer);
    });
}

void frmPrint::mnuFindNext_Click() {
    RunReported([this] { FindText(QString()); });
}

void frmPrint::mnuTitle_Click() {
    RunReported([this] {
        if (!TitleCommandOffered()) return;
        ReleaseDefaultOnExit<frmTitleSettings> release;
        frmTitleSettings& dialog = frmTitleSettings::Default();
        dialog.Title1 = &CdlgTitle1;
        dialog.Title2 = &CdlgTitle2;
        dialog.ShowModal();
        if (!dialog.SaveTitle()) return;
        VP.SetHeaderText(CdlgTitle1.Tag);
        SetupPage(0);
        PrintGrid();
    });
}

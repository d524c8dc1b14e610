#pragma once
// The print preview frmPrint: a modal window whose print control VP holds the
// document it shows. What it prints is chosen when it loads: a record set in
// Data makes a banded report, ChartMode a chart print, and otherwise it
// prints its ReportGrid as paged tables (the grid print, GridPrint.cpp). It
// keeps the two title records of the grid print, searches the document and
// answers the preview's keys and pop-up menu. Display-free: the Qt window
// (output/ui) shows VP, hands the user's keys and clicks to the events here
// and follows the signals below.

#include "output/GroupBreaks.h"
#include "output/ReportVariables.h"
#include "output/TitleRecord.h"
#include "platform/printer/PrintDocument.h"
#include "report/WindowHost.h"

#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace flexgrid {
class FlexGrid;
}
namespace ado {
class Recordset;
}

// What the preview reads of the windows above this layer; the frame installs it.
class PreviewSurroundings {
public:
    virtual ~PreviewSurroundings() = default;
    // The report window's caption: the page header of a grid print.
    virtual QString ReportCaption() const = 0;
    // The report window's left, top, width and height (twips), which the preview takes.
    virtual QRect ReportWindowRect() const = 0;
    // Whether the main toolbar shows its help button: the product word of the page footer.
    virtual bool HelpButtonVisible() const = 0;
};
// Installs them (not owned); nullptr: none (no caption, the help button shown).
void SetPreviewSurroundings(const PreviewSurroundings* surroundings);

class frmPrint : public Dialog {
    Q_OBJECT
public:
    frmPrint();
    ~frmPrint() override;

    // The default instance, created on first use; ResetDefault releases it, so
    // that the next use starts from a fresh window.
    static frmPrint& Default();
    static void ResetDefault();
    // What measures the texts of every new window's document: Qt's font
    // metrics when a QGuiApplication runs, else fixed ones; tests set fixed ones.
    static void SetTextMetrics(std::shared_ptr<const printer::TextMetrics> metrics);

    QString FormName() const override { return QStringLiteral("frmPrint"); }
    QSize SizeTwips() const override { return {Width, Height}; }

    // --- public properties: the caller sets them before it shows the window ---
    flexgrid::FlexGrid* ReportGrid = nullptr; // not owned; released by the unload
    ado::Recordset* Data = nullptr;           // a banded report's records; not owned
    QString SortOrder;
    QString GroupCriteria;
    QString RHFormat, RFFormat, PHFormat, PFFormat, GHFormat, GFFormat, DetFormat;
    bool ShowColumn = false;
    double LineSpacing = 0; // twips
    bool SuppressBlankLines = false;
    bool SuppressZero = false;
    double MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0; // twips
    QString ReportCriteria; // one line: its line breaks already four blanks
    // The footer's date; each build takes it once.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // --- the window and its controls ---
    QString Caption;
    int Left = 0, Top = 0, Width = 9600, Height = 7200; // twips, as the report window
    printer::PrintDocument VP;
    TitleRecord CdlgTitle1; // the main title: the page header
    TitleRecord CdlgTitle2; // the sub title: the criteria block
    struct MenuItem {
        QString Caption;
        QString Shortcut; // shown only; the keys are VP_KeyDown's
        bool Visible = true;
    };
    MenuItem mnuFind{QStringLiteral("&Find"), QStringLiteral("Ctrl+F")};
    MenuItem mnuFindNext{QStringLiteral("Find &Next"), QStringLiteral("F3")};
    MenuItem mnuSep1{QStringLiteral("-"), QString()};
    MenuItem mnuTitle{QStringLiteral("&Title Settings"), QStringLiteral("Ctrl+T")};

    // --- state shared by the document's routines ---
    enum class Mode { Grid, Report, Chart };
    Mode PreviewMode() const { return Data ? Mode::Report : ChartMode ? Mode::Chart : Mode::Grid; }
    bool ChartMode = false;
    printer::RectTwips PageRect; // the printable area of the last page set-up
    std::int32_t MaxOutlineLevel = 0;
    std::int32_t IndentStep = 4;
    QString IndentChar = QStringLiteral(" ");
    std::uint32_t HeaderShade = 0;
    double ContentWidth = 0;
    double PageFooterReserve = 0;
    // The grid print's table format ("^+width|^+width|..."), made by the first
    // page head and kept for the window's life.
    QString TableFormat;
    struct Point {
        double X = 0, Y = 0;
    } TableOrigin; // the top-left corner of the current page's column header
    double RowLabelWidth = 0;

    // --- the search and what the preview shows ---
    struct SearchState {
        QString Text;
        std::int32_t Page = 0; // of the last hit; 0 before the first hit of a search
        double Y = 0;          // the bottom of the last hit
    } FindState;
    // The page the preview shows (the view reports it through SetShownPage).
    std::int32_t ShownPage() const { return m_shownPage; }
    void SetShownPage(std::int32_t page) { m_shownPage = page; }
    // The hit frames drawn over pages, one per page, apart from the document.
    const std::map<std::int32_t, printer::RectTwips>& Overlays() const { return m_overlays; }

    // --- window events ---
    // Sets the page up in portrait and builds the banded report of Data or,
    // in grid mode, the grid print (no handler of its own: a failure of the
    // report, or before the grid print's own handler, goes to the caller).
    void Form_Load() override;
    // Takes the report window's place and caption; errors are ignored.
    void Form_Resize();
    void Form_Unload() override;
    // Key codes and shift masks (1 Shift, 2 Ctrl, 4 Alt) as the runtime has them.
    void VP_KeyDown(int keyCode, int shift);
    // Buttons: 1 left, 2 right; x and y in twips.
    void VP_MouseUp(int button, int shift, double x, double y);
    void mnuFind_Click();
    void mnuFindNext_Click();
    void mnuTitle_Click();
    // Before a page header and a page footer are drawn.
    void VP_BeforeHeader();
    void VP_BeforeFooter();
    // Whether the Title command is offered: in grid prints only.
    bool TitleCommandOffered() const { return PreviewMode() == Mode::Grid; }

    // --- routines ---
    // Discards the document and sets the page up: A4, 0 portrait or 1
    // landscape, the margins, the grid's font, PageRect and MaxOutlineLevel.
    void SetupPage(std::int32_t orientation);
    // The pen and brush a search frame is drawn with.
    void SetHighlightPen();
    void InitTitleDialogs();
    // The page footer of a grid print for a page on a date.
    static QString FooterText(const QDate& date, std::int32_t page, bool helpButtonVisible);
    // Searches for text (empty: the text searched last, below the last hit).
    void FindText(const QString& text);
    // Shows a page (limited to the document's pages).
    void ShowPage(std::int32_t page);

    // --- the chart print (ChartPrint.cpp) ---
    // Loads the window in chart mode and builds its one page: the criteria at
    // the top, then the chart's picture in a blue frame, at its own size and
    // centred on the page where it fits, else stretched to the margins. Call
    // it after the margins and ReportCriteria are set and before the window
    // shows; a failure goes to the caller, with the normal pointer back.
    void RenderChart(const QImage& chart);

    // --- the grid print (GridPrint.cpp) ---
    // Builds the whole document from ReportGrid; reports its own failures.
    void PrintGrid();
    // Prints a page's head (criteria block, column header); returns TableFormat.
    QString PrintGridHeader();
    void PrintCriteriaBlock();
    QString BuildTableFormat();
    double MeasureTableFormat(const QString& tableFormat) const;
    // The cells of a table row for a grid row, by position: the label cell,
    // then one cell per column the table format lists. None for a hidden row.
    void BuildRowText(int row, std::vector<QString>& cells);
    QString GetRowLabel(int row);
    double MeasureRowLabels();
    int FindPrevVisibleRow(int row) const;
    // Pen styles: 0 solid, 2 dotted.
    void DrawRule(int penStyle, double width);
    void DrawColumnRules();

    // --- the banded report (BandedReport.cpp) ---
    // Made by the load when Data is given, released by the unload.
    std::unique_ptr<GroupFormatList> GroupFormats;
    std::unique_ptr<clsVariables> ReportVariables;
    // The clock of the report's "time" function (Today gives its "date").
    std::function<QTime()> TimeOfDay = [] { return QTime::currentTime(); };
    // The group entries of GroupCriteria, innermost level first.
    void BuildGroupFormats();
    // Turns the aggregate calls of every section but the detail into variables.
    void PrepareVariables();
    void AddDetailCountVariable(clsGroupFmt& group);
    QString ExtractAggregates(const QString& section, const QString& resetKey, const QString& detailList,
                              const QString& prefix);
    // The fields of the detail section's "txt" items, ","-separated.
    QString GetDetailFieldList();
    // A level's (0-based) section of GHFormat ("H") or GFFormat; "" when it has none.
    QString GetGroupSectionFormat(int index, const QString& which) const;
    // The whole report into VP: landscape when the page header is wider than the page.
    void RenderReport();
    // Prints (measure: only measures) a section's lines; returns the widest
    // line's width and the lines' height; noCheck: no page overflow test;
    // pageBreak: page footer, new page and page header after it while records remain.
    void RenderSection(const QString& section, bool measure, bool noCheck, bool pageBreak, double& height,
                       double& width);
    void RenderLine(const QString& line, bool measure, bool noCheck, double& height, double& width);
    // The value of a "fun" item's text; "" when it fails.
    QString EvaluateFunction(const QString& text);
    // The picture held as a cell's data of ReportGrid; null when it holds none.
    QImage GetGridCellPicture(std::int32_t row, std::int32_t col);
    void ProcessGroupBreaks(const QString& kind);
    QString GetGroupValue(const QString& fieldList);
    // A field of Data's current record ("*" ignored); invalid when there is none.
    QVariant GetFieldValue(const QString& name);

signals:
    // VP holds a new document.
    void documentChanged();
    // The preview shows this page; then brings this box of it into view.
    void pageRequested(int page);
    void boxRequested(int page, printer::RectTwips box);
    void overlaysChanged();
    // The pop-up menu at the mouse.
    void popupRequested();

private:
    // ReportGrid; raises error 91 while none is set.
    flexgrid::FlexGrid& Grid() const;
    void SetOverlay(std::int32_t page, const printer::RectTwips& box);
    void ClearOverlay(std::int32_t page);
    void ClearOverlays();
    void PrintGridDocument();
    void PrintGridRows(std::vector<QString>& cells);
    // The grid columns the table format lists after its first entry, found once.
    const std::vector<int>& ListedColumns();
    QString LabelCell(int row);
    QString HeaderLabel(int row) const;
    QString RowLabelText(int row);
    int LabelBlockStart(int row, int col);

    std::int32_t m_shownPage = 0;
    std::map<std::int32_t, printer::RectTwips> m_overlays;
    QDate m_footerDate;
    int m_rowsOnPage = 0; // rows the grid print has put on the current page
    std::vector<int> m_listedColumns;
    bool m_columnsListed = false;
    // While a print pass walks the rows: per label column the merged block
    // last looked up, so that a block is looked up once, however many rows it spans.
    struct LabelBlock {
        int first = -1, last = -2;
    };
    std::vector<LabelBlock> m_labelBlocks;
    std::vector<QString> m_rowLabels; // the label cell of each data row, by row - FixedRows
    bool m_inLabelPass = false;
    printer::Table m_table;

    // The banded report's state: its field lookups and parsed sections (BandedReport.cpp).
    struct BandedState;
    void LoadBandedReport();
    BandedState& Banded();
    // The reader of Data's current record.
    ReportFields& Fields();
    struct ParsedLine;
    void RenderParsedLine(const ParsedLine& line, bool measure, bool noCheck, double& height, double& width,
                          bool& printed);
    void BreakReportPage();
    std::shared_ptr<BandedState> m_banded;
};

// Hands a report grid and its criteria to a preview as the grid preview
// does: the grid, the criteria on one line, margins 720 top and bottom, 200
// left and right.
void SetUpGridPreview(frmPrint& preview, flexgrid::FlexGrid& grid, const QString& reportCriteria);

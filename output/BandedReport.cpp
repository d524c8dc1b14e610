// The banded report of the preview: the group entries and the aggregate
// variables made from the report's texts, and the renderer that prints the
// record set through them. Every line of a section is one row of a table at
// the print position; a line that does not fit above the page footer's
// reserve closes the page with the page footer and heads the next with the
// page header.

#include "output/FormatItem.h"
#include "output/frmPrint.h"
#include "platform/ado/Recordset.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>

namespace {

const QString kWhenPageChanges = QStringLiteral("When Page Changes");
const QString kNeverChanges = QStringLiteral("Never Changes");
const QString kAggregatePrefixes[] = {QStringLiteral("sum("), QStringLiteral("avg("),
                                      QStringLiteral("count("), QStringLiteral("min("),
                                      QStringLiteral("max(")};

enum class ItemKind : std::uint8_t { Label, Field, Function, Picture, Rule, Empty };

ItemKind KindOf(const QString& kind) {
    if (kind == QLatin1String("lbl")) return ItemKind::Label;
    if (kind == QLatin1String("txt")) return ItemKind::Field;
    if (kind == QLatin1String("fun")) return ItemKind::Function;
    if (kind == QLatin1String("img")) return ItemKind::Picture;
    if (kind == QLatin1String("lin")) return ItemKind::Rule;
    return ItemKind::Empty;
}

bool IsTextKind(ItemKind kind) {
    return kind == ItemKind::Label || kind == ItemKind::Field || kind == ItemKind::Function;
}

// A cell text under a mask: a text that reads as a number, or else as a date
// or a time, is formatted as one; any other text stays as it is.
QString FormatCellText(const QString& text, const QString& mask) {
    const QString trimmed = text.trimmed();
    double number = 0;
    if (vb::TryParseNumber(trimmed, number)) return vb::Format(number, mask);
    const QDateTime when = vb::ParseDateTime(trimmed);
    if (when.isValid()) return vb::Format(when, mask);
    return text;
}

bool ReadNumber(const QString& text, double& number) {
    return vb::TryParseNumber(text, number);
}

} // namespace

struct frmPrint::ParsedLine {
    std::vector<FormatItem> items;
    std::vector<ItemKind> kinds;
};

struct frmPrint::BandedState {
    ReportFields fields;
    // The parsed lines and sections, by their text, for the font the items took as default.
    QString fontName;
    double fontSize = -1;
    QHash<QString, std::shared_ptr<const ParsedLine>> lines;
    QHash<QString, std::vector<std::shared_ptr<const ParsedLine>>> sections;
    // The cells of the lines being built: a line that breaks the page prints
    // the page footer and header while its own cells wait.
    struct LineScratch {
        printer::Table table;
        std::vector<double> widths;
        std::vector<printer::TableCell> cells;
    };
    std::vector<std::unique_ptr<LineScratch>> scratch;
    int depth = 0;

    void ForFont(const printer::FontSpec& font) {
        if (font.name == fontName && font.size == fontSize) return;
        lines.clear();
        sections.clear();
        fontName = font.name;
        fontSize = font.size;
    }
    std::shared_ptr<const ParsedLine> Line(const QString& text) {
        if (auto found = lines.constFind(text); found != lines.constEnd()) return found.value();
        auto line = std::make_shared<ParsedLine>();
        for (const QString& item : LineItems(text)) {
            line->items.push_back(ParseFormatItem(item, fontName, fontSize));
            line->kinds.push_back(KindOf(line->items.back().Kind));
        }
        lines.insert(text, line);
        return line;
    }
    const std::vector<std::shared_ptr<const ParsedLine>>& Section(const QString& text) {
        if (auto found = sections.constFind(text); found != sections.constEnd()) return found.value();
        std::vector<std::shared_ptr<const ParsedLine>> parsed;
        for (const QString& line : SectionLines(text))
            parsed.push_back(Line(line));
        return sections.insert(text, std::move(parsed)).value();
    }
};

frmPrint::BandedState& frmPrint::Banded() {
    if (!m_banded) m_banded = std::make_shared<BandedState>();
    m_banded->fields.SetData(Data);
    m_banded->ForFont(VP.Font());
    return *m_banded;
}

// ---- The load ------------------------------------------------------------------------------

void frmPrint::LoadBandedReport() {
    GroupFormats = std::make_unique<GroupFormatList>();
    ReportVariables = std::make_unique<clsVariables>();
    ReportVariables->SetSupperssZero(SuppressZero);
    vb::ShowHourglass();
    auto restore = qScopeGuard([] { vb::RestoreCursor(); });
    BuildGroupFormats();
    PrepareVariables();
    double height = 0, width = 0;
    RenderSection(PFFormat, true, true, false, height, width);
    PageFooterReserve = height;
    RenderReport();
    emit documentChanged();
}

// ---- Group entries and variables -------------------------------------------------------------

QString frmPrint::GetGroupSectionFormat(int index, const QString& which) const {
    return PlusPart(which == QLatin1String("H") ? GHFormat : GFFormat, index);
}

QString frmPrint::GetDetailFieldList() {
    BandedState& state = Banded();
    QStringList fields;
    for (const auto& line : state.Section(DetFormat))
        for (std::size_t i = 0; i < line->items.size(); ++i)
            if (line->kinds[i] == ItemKind::Field) fields << line->items[i].Text;
    return fields.join(QLatin1Char(','));
}

void frmPrint::BuildGroupFormats() {
    const QString detail = GetDetailFieldList();
    const auto add = [&](const QString& criteria, std::int16_t level, const QString& which) {
        auto entry = std::make_unique<clsGroupFmt>();
        entry->GroupCriteria = criteria;
        entry->NextLevelGroupCriteria = detail;
        entry->GroupLevel = level;
        entry->GroupFormat = level == 0 ? QString() : GetGroupSectionFormat(level - 1, which);
        entry->HeaderFooter = which;
        GroupFormats->Add(std::move(entry), criteria + which);
    };
    if (GroupCriteria.isEmpty()) {
        // No levels: one pair of entries whose empty key never counts as a change.
        add(QString(), 0, QStringLiteral("H"));
        add(QString(), 0, QStringLiteral("F"));
        return;
    }
    const QStringList levels = GroupCriteria.split(QLatin1Char('+'));
    for (int level = int(levels.size()); level >= 1; --level) {
        const QString criteria = levels.mid(0, level).join(QLatin1Char(','));
        add(criteria, std::int16_t(level), QStringLiteral("H"));
        add(criteria, std::int16_t(level), QStringLiteral("F"));
    }
}

void frmPrint::AddDetailCountVariable(clsGroupFmt& group) {
    clsVariable& count = ReportVariables->Add();
    count.SetCalculation(QStringLiteral("count(*)"));
    count.SetGroupCriteria(group.GroupCriteria);
    count.SetNextLevelGroupCriteria(group.NextLevelGroupCriteria);
    count.SetValue(1);
    group.DetCount = &count;
}

QString frmPrint::ExtractAggregates(const QString& section, const QString& resetKey,
                                    const QString& detailList, const QString& prefix) {
    QString text = section;
    const QString marker = QLatin1Char(';') + prefix;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype hit = text.indexOf(marker, from, Qt::CaseInsensitive);
        if (hit < 0) break;
        const qsizetype callStart = hit + 1;
        const QString call = NextField(text, int(callStart) + 1);
        clsVariable& variable = ReportVariables->Add();
        variable.SetCalculation(call);
        text.replace(call, variable.Name(), Qt::CaseSensitive);
        variable.SetGroupCriteria(resetKey);
        variable.SetNextLevelGroupCriteria(detailList);
        from = callStart + 1;
    }
    return text;
}

void frmPrint::PrepareVariables() {
    ReportVariables->SetData(Data);
    ReportVariables->SetVSPrn(&VP);
    for (int i = 1; i <= GroupFormats->Count(); ++i) {
        clsGroupFmt& group = GroupFormats->Item(i);
        AddDetailCountVariable(group);
        for (const QString& prefix : kAggregatePrefixes)
            group.GroupFormat = ExtractAggregates(group.GroupFormat, group.GroupCriteria,
                                                  group.NextLevelGroupCriteria, prefix);
    }
    const QString detail = GetDetailFieldList();
    for (QString* section : {&PHFormat, &PFFormat})
        for (const QString& prefix : kAggregatePrefixes)
            *section = ExtractAggregates(*section, kWhenPageChanges, detail, prefix);
    for (QString* section : {&RHFormat, &RFFormat})
        for (const QString& prefix : kAggregatePrefixes)
            *section = ExtractAggregates(*section, kNeverChanges, detail, prefix);
}

// ---- Records and group breaks ----------------------------------------------------------------

QVariant frmPrint::GetFieldValue(const QString& name) {
    return Banded().fields.Value(name);
}

QString frmPrint::GetGroupValue(const QString& fieldList) {
    return Banded().fields.GroupValue(fieldList);
}

void frmPrint::ProcessGroupBreaks(const QString& kind) {
    ::ProcessGroupBreaks(
        *GroupFormats, kind, [this](const QString& fields) { return GetGroupValue(fields); },
        [this](const clsGroupFmt& group, bool pageBreak) {
            double height = 0, width = 0;
            RenderSection(group.GroupFormat, false, false, pageBreak, height, width);
        });
}

// ---- The renderer ------------------------------------------------------------------------------

void frmPrint::RenderReport() {
    double height = 0, width = 0;
    RenderSection(PHFormat, true, false, false, height, width);
    ContentWidth = width;
    if (PageRect.Width() < ContentWidth) SetupPage(1);
    VP.StartDoc();
    RenderSection(RHFormat, false, false, false, height, width);
    // Without the overflow test, as on every later page: a page header that
    // does not fit could only move to a new page that heads itself with it.
    RenderSection(PHFormat, false, true, false, height, width);
    if (Data->RecordCount() > 0) Data->MoveFirst();
    while (!Data->Eof()) {
        ProcessGroupBreaks(QStringLiteral("H"));
        ReportVariables->Update();
        RenderSection(DetFormat, false, false, false, height, width);
        Data->MoveNext();
        ProcessGroupBreaks(QStringLiteral("F"));
    }
    RenderSection(PFFormat, false, true, false, height, width);
    RenderSection(RFFormat, false, false, false, height, width);
    VP.EndDoc();
    SetHighlightPen();
}

void frmPrint::BreakReportPage() {
    // The page header prints without the overflow test, so that one taller
    // than the page cannot start pages without end.
    double height = 0, width = 0;
    RenderSection(PFFormat, false, true, false, height, width);
    VP.NewPage();
    RenderSection(PHFormat, false, true, false, height, width);
}

void frmPrint::RenderSection(const QString& section, bool measure, bool noCheck, bool pageBreak,
                             double& height, double& width) {
    height = 0;
    width = 0;
    // A copy: printing a line may parse other sections into the cache.
    const std::vector<std::shared_ptr<const ParsedLine>> lines = Banded().Section(section);
    for (const auto& line : lines) {
        double lineHeight = 0, lineWidth = 0;
        bool printed = false;
        RenderParsedLine(*line, measure, noCheck, lineHeight, lineWidth, printed);
        width = std::max(width, lineWidth);
        height += lineHeight;
        if (LineSpacing > 0 && printed) height += LineSpacing;
    }
    if (pageBreak && Data && !Data->Eof()) BreakReportPage();
    VP.SetCurrentX(PageRect.left);
}

void frmPrint::RenderLine(const QString& line, bool measure, bool noCheck, double& height, double& width) {
    bool printed = false;
    const std::shared_ptr<const ParsedLine> parsed = Banded().Line(line);
    RenderParsedLine(*parsed, measure, noCheck, height, width, printed);
}

void frmPrint::RenderParsedLine(const ParsedLine& line, bool measure, bool noCheck, double& height,
                                double& width, bool& printed) {
    BandedState& state = Banded();
    if (int(state.scratch.size()) <= state.depth)
        state.scratch.push_back(std::make_unique<BandedState::LineScratch>());
    BandedState::LineScratch& scratch = *state.scratch[std::size_t(state.depth)];
    ++state.depth;
    auto leave = qScopeGuard([&state] { --state.depth; });

    const std::size_t n = line.items.size();
    scratch.widths.assign(n, 0);
    scratch.cells.resize(n);
    double lineHeight = 0, lineWidth = 0;
    bool blank = true;
    bool pageBroken = false; // the rest of a line that broke the page prints on the new page
    const printer::FontSpec pageFont = VP.Font();

    for (std::size_t i = 0; i < n; ++i) {
        const FormatItem& item = line.items[i];
        const ItemKind kind = line.kinds[i];
        double itemWidth = item.Width, itemHeight = item.Height;
        QString text;
        QString value; // a function's value, once worked out
        bool evaluated = false;

        if (IsTextKind(kind) && (itemWidth == 0 || itemHeight == 0)) {
            printer::FontSpec font = pageFont;
            font.name = item.FontName;
            font.size = item.FontSize;
            font.bold = item.Bold;
            if (kind == ItemKind::Function) {
                value = EvaluateFunction(item.Text);
                evaluated = true;
            }
            const QString& measured = kind == ItemKind::Function ? value : item.Text;
            VP.SetFont(font);
            if (itemWidth == 0) itemWidth = VP.TextWidth(measured) + 100;
            if (itemHeight == 0) itemHeight = VP.TextHeight(measured) + 20;
            VP.SetFont(pageFont);
        }
        QImage picture;
        if (kind == ItemKind::Picture) {
            const QStringList cell = item.Text.split(QLatin1Char(','));
            picture = GetGridCellPicture(vb::CLng(vb::Val(cell.value(0))), vb::CLng(vb::Val(cell.value(1))));
            const printer::SizeTwips size = printer::PrintDocument::PictureSize(picture);
            if (itemWidth == 0) itemWidth = size.width;
            if (itemHeight == 0) itemHeight = size.height;
        }

        switch (kind) {
        case ItemKind::Label:
        case ItemKind::Field:
            text = kind == ItemKind::Label ? item.Text : vb::CStr(GetFieldValue(item.Text));
            if (item.MaxChars >= 1) text.truncate(item.MaxChars);
            if (!item.Format.isEmpty()) text = FormatCellText(text, item.Format);
            break;
        case ItemKind::Function:
            text = evaluated && !value.isEmpty() ? value : EvaluateFunction(item.Text);
            if (!item.Format.isEmpty()) text = FormatCellText(text, item.Format);
            break;
        case ItemKind::Picture:
            if (!measure && !picture.isNull())
                VP.DrawPicture(picture, {VP.CurrentX(), VP.CurrentY(), VP.CurrentX() + itemWidth,
                                         VP.CurrentY() + itemHeight});
            break;
        case ItemKind::Rule:
            if (!measure) {
                const printer::Pen remembered = VP.Pen();
                printer::Pen pen = remembered;
                const QStringList parts = item.Format.split(QLatin1Char(','));
                double number = 0;
                if (parts.size() > 0 && ReadNumber(parts[0], number))
                    pen.color = std::uint32_t(vb::CLng(number));
                if (parts.size() > 1 && ReadNumber(parts[1], number))
                    pen.style = vb::CLng(number) == 2 ? printer::PenStyle::Dot : printer::PenStyle::Solid;
                if (parts.size() > 2 && ReadNumber(parts[2], number)) pen.width = number;
                VP.SetPen(pen);
                const double x = VP.CurrentX(), y = VP.CurrentY();
                if (item.Align == 2)
                    VP.DrawLine(x, y, x + itemWidth, y);
                else if (item.Align == 3)
                    VP.DrawLine(x, y, x, y + itemHeight);
                else if (item.Align == 5)
                    VP.DrawLine(x, y, x + itemWidth, y + itemHeight);
                VP.SetPen(remembered);
            }
            break;
        case ItemKind::Empty:
            break;
        }

        if (!noCheck && !measure && !pageBroken &&
            VP.CurrentY() + itemHeight + std::max(0.0, LineSpacing) > PageRect.bottom - PageFooterReserve) {
            BreakReportPage();
            pageBroken = true;
        }

        scratch.widths[i] = itemWidth;
        printer::TableCell& cell = scratch.cells[i];
        cell = printer::TableCell();
        cell.align = printer::AlignFromCode(item.Align);
        if (IsTextKind(kind)) {
            cell.backColor = std::uint32_t(item.BackColor);
            cell.font.name = item.FontName;
            cell.font.size = item.FontSize;
            cell.font.bold = item.Bold;
            cell.font.italic = item.Italic;
            cell.font.underline = item.Underline;
            cell.font.strikethrough = item.Strikethru;
        }
        cell.foreColor = std::uint32_t(item.ForeColor);
        lineHeight = std::max(lineHeight, itemHeight);
        lineWidth += itemWidth;
        if (SuppressZero && text == QLatin1String("0")) text.clear();
        if (blank && !vb::Trim(text).isEmpty()) blank = false;
        cell.text = std::move(text);
    }

    printer::Table& table = scratch.table;
    table.SetBorders(ShowColumn);
    table.SetColumns(scratch.widths);
    const int row = table.AddRow();
    for (std::size_t i = 0; i < n; ++i)
        table.Cell(row, int(i)) = std::move(scratch.cells[i]);
    table.Row(row).height = lineHeight;
    // A line of rules and pictures alone is as high as an empty text line, as a row of no height is.
    height = lineHeight > 0 ? lineHeight : VP.RowHeight(table, row);
    width = lineWidth;
    printed = !measure && !(SuppressBlankLines && blank);
    if (printed) {
        VP.PrintTable(table, printer::PrintDocument::BreakMode::None);
        if (LineSpacing > 0) VP.SetCurrentY(VP.CurrentY() + LineSpacing);
    }
    VP.SetCurrentX(PageRect.left);
}

QString frmPrint::EvaluateFunction(const QString& text) {
    try {
        QString call = text;
        call.remove(QLatin1Char(')'));
        const QStringList parts = call.split(QLatin1Char('('));
        const QString name = parts[0].toLower();
        if (name == QLatin1String("concat")) {
            QString joined;
            ReportFields& fields = Banded().fields;
            for (const QString& argument : parts.value(1).split(QLatin1Char(','))) {
                bool found = false;
                const QVariant value = fields.Value(argument, &found);
                if (!found)
                    joined += argument;
                else if (argument.endsWith(QLatin1Char('*')))
                    joined += vb::Trim(vb::CStr(value));
                else
                    joined += vb::CStr(value);
            }
            return joined;
        }
        if (name == QLatin1String("pagecount")) return QString::number(VP.PageCount());
        if (name == QLatin1String("time"))
            return vb::Format(TimeOfDay ? TimeOfDay() : QTime::currentTime(), QStringLiteral("hh:mm:ss"));
        if (name == QLatin1String("date")) return vb::CStr(Today ? Today() : QDate::currentDate());
        clsVariable* variable = ReportVariables ? ReportVariables->Find(parts[0]) : nullptr;
        return variable ? vb::CStr(variable->Value()) : QString();
    } catch (const vb::VbError&) {
        return {};
    }
}

QImage frmPrint::GetGridCellPicture(std::int32_t row, std::int32_t col) {
    const flexgrid::FlexGrid& grid = Grid();
    if (row < 0 || col < 0 || row >= grid.Rows() || col >= grid.Cols()) return {};
    const QVariant data = grid.CellData(row, col);
    return data.typeId() == QMetaType::QImage ? data.value<QImage>() : QImage();
}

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

// A time of day written "h:mm" or "h:mm:ss"; invalid for any other text.
QTime ClockTime(QStringView text) {
    int parts[3] = {0, 0, 0};
    int part = 0, digits = 0;
    for (QChar c : text) {
        if (c == QLatin1Char(':')) {
            if (digits == 0 || ++part > 2) return {};
            digits = 0;
        } else if (c.isDigit() && digits < 2) {
            parts[part] = parts[part] * 10 + c.digitValue();
            ++digits;
        } else {
            return {};
        }
    }
    if (part == 0 || digits == 0) return {};
    return QTime(parts[0], parts[1], parts[2]);
}

// A cell text under a mask: a text that reads as a number, or else as a date
// or a time, is formatted as one; any other text stays as it is.
QString FormatCellText(const QString& text, const QString& mask) {
    const QString trimmed = text.trimmed();
    double number = 0;
    if (vb::TryParseNumber(trimmed, number)) return vb::Format(number, mask);
    const QTime clock = ClockTime(trimmed);
    if (clock.isValid()) return vb::Format(clock, mask);
    const QDateTime when = vb::ParseDateTime(trimmed);
    if (when.isValid()) return vb::Format(when, mask);
    return text;
}

// A field's value under a mask: dates and numbers as they are, anything else
// by its text, which is the value's text form (not cut).
QString FormatFieldValue(const QVariant& value, const QString& text, const QString& mask) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return vb::Format(value.toDate(), mask);
    case QMetaType::QDateTime:
        return vb::Format(value.toDateTime(), mask);
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return vb::Format(value.toDouble(), mask);
    default:
        return FormatCellText(text, mask);
    }
}

} // namespace

struct frmPrint::ParsedLine {
    std::vector<FormatItem> items;
    std::vector<ItemKind> kinds;
    // Worked out at the first print: the size a label's or a field item's
    // measuring text takes (its text, the field's name), and a field item's field.
    mutable std::vector<printer::SizeTwips> textSizes;
    mutable std::vector<bool> measured;
    mutable std::vector<int> fields;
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
    // The function calls of "fun" items, read once: the name before "(" and,
    // for concat, each argument as the field it names or as literal text.
    struct Call {
        enum Kind { Concat, PageCount, Time, Date, Variable } kind = Variable;
        QString variable;
        struct Argument {
            QString text;
            int field = -1;
            bool trimmed = false; // written with a "*"
        };
        std::vector<Argument> arguments;
    };
    QHash<QString, Call> calls;

    const Call& CallOf(const QString& text) {
        if (auto found = calls.constFind(text); found != calls.constEnd()) return found.value();
        QString written = text;
        written.remove(QLatin1Char(')'));
        const QStringList parts = written.split(QLatin1Char('('));
        const QString name = parts[0].toLower();
        Call call;
        if (name == QLatin1String("concat")) {
            call.kind = Call::Concat;
            for (const QString& argument : parts.value(1).split(QLatin1Char(',')))
                call.arguments.push_back(
                    {argument, fields.IndexOf(argument), argument.endsWith(QLatin1Char('*'))});
        } else if (name == QLatin1String("pagecount")) {
            call.kind = Call::PageCount;
        } else if (name == QLatin1String("time")) {
            call.kind = Call::Time;
        } else if (name == QLatin1String("date")) {
            call.kind = Call::Date;
        } else {
            call.variable = parts[0];
        }
        return calls.insert(text, std::move(call)).value();
    }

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
        line->textSizes.resize(line->items.size());
        line->measured.assign(line->items.size(), false);
        line->fields.assign(line->items.size(), -2);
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
    if (m_banded->fields.Data() != Data) {
        m_banded->fields.SetData(Data);
        // Their fields are another record set's.
        m_banded->calls.clear();
        m_banded->lines.clear();
        m_banded->sections.clear();
    }
    m_banded->ForFont(VP.Font());
    return *m_banded;
}

ReportFields& frmPrint::Fields() {
    BandedState& state = Banded();
    // The variables read the same records: one reader, so that a record's
    // fields and group keys are read once for both.
    if (ReportVariables && ReportVariables->Data() == Data) return ReportVariables->Fields();
    return state.fields;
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
    return Fields().Value(name);
}

QString frmPrint::GetGroupValue(const QString& fieldList) {
    return Fields().GroupValue(fieldList);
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
            if (kind == ItemKind::Function) {
                value = EvaluateFunction(item.Text);
                evaluated = true;
            }
            // A label's or field item's measuring text is its own: measured once.
            printer::SizeTwips size = line.textSizes[i];
            if (kind == ItemKind::Function || !line.measured[i]) {
                printer::FontSpec font = pageFont;
                font.name = item.FontName;
                font.size = item.FontSize;
                font.bold = item.Bold;
                VP.SetFont(font);
                const QString& measured = kind == ItemKind::Function ? value : item.Text;
                // A given width or height needs no measure (an item's are fixed).
                size = {itemWidth == 0 ? VP.TextWidth(measured) : 0,
                        itemHeight == 0 ? VP.TextHeight(measured) : 0};
                VP.SetFont(pageFont);
                if (kind != ItemKind::Function) {
                    line.textSizes[i] = size;
                    line.measured[i] = true;
                }
            }
            if (itemWidth == 0) itemWidth = size.width + 100;
            if (itemHeight == 0) itemHeight = size.height + 20;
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
            text = item.Text;
            if (item.MaxChars >= 1) text.truncate(item.MaxChars);
            if (!item.Format.isEmpty()) text = FormatCellText(text, item.Format);
            break;
        case ItemKind::Field: {
            // The field's value as GetFieldValue reads it, its text kept with the record's.
            ReportFields& fields = Fields();
            if (line.fields[i] == -2) line.fields[i] = fields.IndexOf(item.Text);
            const bool current = line.fields[i] >= 0 && !fields.Eof() && !Data->Bof();
            const QVariant fieldValue = current ? fields.ValueAt(line.fields[i]) : QVariant();
            text = current ? fields.TextAt(line.fields[i]) : QString();
            const bool cut = item.MaxChars >= 1 && text.size() > item.MaxChars;
            if (cut) text.truncate(item.MaxChars);
            if (!item.Format.isEmpty())
                text =
                    cut ? FormatCellText(text, item.Format) : FormatFieldValue(fieldValue, text, item.Format);
            break;
        }
        case ItemKind::Function:
            text = evaluated ? value : EvaluateFunction(item.Text);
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
                if (parts.size() > 0 && vb::TryParseNumber(parts[0], number))
                    pen.color = std::uint32_t(vb::CLng(number));
                if (parts.size() > 1 && vb::TryParseNumber(parts[1], number))
                    pen.style = vb::CLng(number) == 2 ? printer::PenStyle::Dot : printer::PenStyle::Solid;
                if (parts.size() > 2 && vb::TryParseNumber(parts[2], number)) pen.width = number;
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
        if (blank && !IsBlank(text)) blank = false;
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
        BandedState& state = Banded();
        const BandedState::Call& call = state.CallOf(text);
        switch (call.kind) {
        case BandedState::Call::Concat: {
            QString joined;
            for (const BandedState::Call::Argument& argument : call.arguments) {
                if (argument.field < 0)
                    joined += argument.text;
                else if (argument.trimmed)
                    joined += vb::Trim(Fields().TextOrEmpty(argument.field));
                else
                    joined += Fields().TextOrEmpty(argument.field);
            }
            return joined;
        }
        case BandedState::Call::PageCount:
            return QString::number(VP.PageCount());
        case BandedState::Call::Time:
            return vb::Format(TimeOfDay ? TimeOfDay() : QTime::currentTime(), QStringLiteral("hh:mm:ss"));
        case BandedState::Call::Date:
            return vb::CStr(Today ? Today() : QDate::currentDate());
        case BandedState::Call::Variable: {
            clsVariable* variable = ReportVariables ? ReportVariables->Find(call.variable) : nullptr;
            return variable ? vb::CStr(variable->Value()) : QString();
        }
        }
    } catch (const vb::VbError&) {
    }
    return {};
}

QImage frmPrint::GetGridCellPicture(std::int32_t row, std::int32_t col) {
    const flexgrid::FlexGrid& grid = Grid();
    if (row < 0 || col < 0 || row >= grid.Rows() || col >= grid.Cols()) return {};
    const QVariant data = grid.CellData(row, col);
    return data.typeId() == QMetaType::QImage ? data.value<QImage>() : QImage();
}

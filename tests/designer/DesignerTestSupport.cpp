#include "tests/designer/DesignerTestSupport.h"

#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"

#include <QDate>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace designertest {

namespace {

struct FieldSpec {
    const char* caption;
    const char* name;
    const char* type;
    int length;
};

const std::vector<FieldSpec>& Fields() {
    static const std::vector<FieldSpec> fields = {
        {"A", "MEDIA", "C", 10},      {"B", "BRAND", "C", 10},    {"C", "REGION", "C", 10},
        {"D", "YEAR", "N", 4},        {"E", "MONTH", "N", 2},     {"F", "WEEKDAY", "N", 1},
        {"G", "DURATION", "N", 4},    {"H", "NUM", "N", 4},       {"Day", "DAY", "D", 8},
        {"Flag", "FLAG", "L", 1},     {"Comma", "COMMA", "C", 6}, {"Semicolon", "SEMI", "C", 6},
        {"Colon", "COLON", "C", 6},   {"Bar", "BAR", "C", 6},     {"Quote", "QUOTE", "C", 6},
        {"Clip", "CLIPDET", "C", 20},
    };
    return fields;
}

void WriteData(const QString& path, int records) {
    using frametest::Column;
    std::vector<Column> columns;
    for (const FieldSpec& f : Fields())
        columns.push_back({QString::fromLatin1(f.name), f.type[0], f.length});
    columns.push_back({QStringLiteral("SPOTS"), 'N', 6});
    columns.push_back({QStringLiteral("SPEND"), 'N', 10, 2});
    const QStringList media = {QStringLiteral("TV"), QStringLiteral("PRESS"), QStringLiteral("RADIO")};
    const QStringList brands = {QStringLiteral("ALPHA"), QStringLiteral("BETA")};
    const QStringList regions = {QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("O'Hara")};
    const int months[] = {1, 2, 3, 13};
    const int weekdays[] = {1, 2, 3, 4, 5, 6, 7, 9};
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < records; ++i) {
        auto odd = [i](const char* value) {
            return i == 0 ? QString::fromLatin1(value) : QStringLiteral("c");
        };
        rows.push_back({media[i % 3], brands[i % 2], regions[(i / 3) % 3], 2020 + (i / 2) % 2, months[i % 4],
                        weekdays[i % 8], i % 2 == 0 ? 0 : 30, i + 1, QDate(2021, 1, 1).addDays(i % 3),
                        i % 2 == 0, odd("a,b"), odd("a;b"), odd("a:b"), odd("a|b"), odd("a\"b"),
                        QStringLiteral("clip%1.jpg").arg(i), 1, 10.0 + i});
    }
    frametest::writeData(path, columns, rows);
}

} // namespace

LayoutRow Field(const QString& caption) {
    for (const FieldSpec& f : Fields()) {
        if (caption != QLatin1String(f.caption)) continue;
        LayoutRow row;
        row.FName = QString::fromLatin1(f.name);
        row.FDesc = caption;
        row.FType = QString::fromLatin1(f.type);
        row.FLen = f.length;
        return row;
    }
    ADD_FAILURE() << "no field " << caption.toStdString();
    return {};
}

std::vector<LayoutRow> Detail(const QString& spec) {
    std::vector<LayoutRow> rows;
    for (const QString& part : spec.split(QLatin1Char('|'))) {
        const QString kind = part.section(QLatin1Char(':'), 0, 0).trimmed();
        int column = 0, level = 0;
        for (QString caption :
             part.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const bool grouped = caption.endsWith(QLatin1Char('+'));
            if (grouped) caption.chop(1);
            LayoutRow row = Field(caption);
            if (kind == QLatin1String("S")) {
                row.Displayed = true;
                row.Divisor = ++column;
                row.Level = grouped ? ++level : 0;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<LayoutRow> CrossTab(const QString& spec) {
    std::vector<LayoutRow> rows;
    auto add = [&](QString caption, const char* layout, int level, int pageKey) {
        const bool total = caption.endsWith(QLatin1Char('+'));
        if (total) caption.chop(1);
        LayoutRow row = Field(caption);
        row.Layout = QString::fromLatin1(layout);
        row.Level = level;
        row.FDec = pageKey;
        row.ShowTotal = total;
        rows.push_back(row);
    };
    for (const QString& part : spec.split(QLatin1Char('|'))) {
        const QString kind = part.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString items = part.section(QLatin1Char(':'), 1).trimmed();
        if (kind == QLatin1String("P")) {
            for (const QString& c : items.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                add(c, "P", 0, 0);
        } else if (kind == QLatin1String("R")) {
            int level = 0;
            for (const QString& c : items.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                add(c, "R", ++level, 0);
        } else if (kind == QLatin1String("C")) {
            // "C(D E) B": heads C and B; the nested D, E once, from the first block.
            static const QRegularExpression block(QStringLiteral("([^ ()]+)(?:\\(([^)]*)\\))?"));
            int pages = 0;
            bool nestedDone = false;
            for (auto it = block.globalMatch(items); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                add(m.captured(1), "C", 1, pages == 0 ? 0 : pages + 1);
                ++pages;
                if (nestedDone || m.captured(2).isEmpty()) continue;
                int level = 1;
                for (const QString& c : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    add(c, "C", ++level, 0);
                nestedDone = true;
            }
        }
    }
    rows.push_back({"SPOTS", "Spots", "N", 6, 0, "", 1, false, false, 0, ""});
    rows.push_back({"SPEND", "Spend", "N", 10, 2, "", 2, false, false, 0, ""});
    return rows;
}

void DesignerTest::TearDown() {
    frmDesign::ResetDefault();
    designer::SetGraphRefresh({});
    FrameTest::TearDown();
}

QString WriteReport(const QString& folder, const std::vector<LayoutRow>& layout, bool detail, int records) {
    WriteData(folder + QStringLiteral("/DATA.DBF"), records);
    const QString path = folder + (detail ? QStringLiteral("/LAYOUT.DTR") : QStringLiteral("/LAYOUT.STR"));
    frametest::writeLayout(path, layout);
    return path;
}

void DesignerTest::OpenReport(const std::vector<LayoutRow>& layout, bool detail, int records) {
    folderPath = folder(QStringLiteral("report"));
    const QString path = WriteReport(folderPath, layout, detail, records);
    ASSERT_TRUE(open(path)) << prompts().join(QLatin1Char('\n')).toStdString();
    frmMain::Default().BuildReport();
}

frmDesign& DesignerTest::Design() {
    frmDesign::ResetDefault();
    frmDesign& design = frmDesign::Default();
    design.Report = &frmMain::Default();
    design.Load();
    return design;
}

QStringList DesignerTest::Rows(const designer::ListGrid& list) {
    QStringList rows;
    for (int r = list.FirstRow(); r <= list.LastRow(); ++r)
        rows << list.Key(r) + (list.Checked(r) ? QStringLiteral("+") : QString());
    return rows;
}

QString DesignerTest::Grids() const {
    const frmDesign& d = frmDesign::Default();
    QString columns;
    const designer::ListGrid& c = d.fg[2];
    for (int r = c.FirstRow(); r <= c.LastRow(); ++r) {
        if (c.IsNode(r)) {
            if (!columns.isEmpty()) columns += QLatin1Char(' ');
            auto tick = [&c](int row) { return c.Checked(row) ? QStringLiteral("+") : QString(); };
            columns += c.Key(r) + tick(r);
            QStringList nested;
            for (int n = r + 1; n <= c.LastRow() && !c.IsNode(n); ++n)
                nested << c.Key(n) + tick(n) + (c.BlockKey(n) == c.Key(r) ? QString() : QStringLiteral("!"));
            if (!nested.isEmpty())
                columns += QLatin1Char('(') + nested.join(QLatin1Char(' ')) + QLatin1Char(')');
        } else if (r == c.FirstRow()) {
            columns += QStringLiteral("?") + c.Key(r); // a first row that heads no block
        }
    }
    return QStringLiteral("P: ") + Rows(d.fg[0]).join(QLatin1Char(' ')).remove(QLatin1Char('+')) +
           QStringLiteral(" | R: ") + Rows(d.fg[1]).join(QLatin1Char(' ')) + QStringLiteral(" | C: ") +
           columns;
}

int DesignerTest::RowOf(const designer::ListGrid& list, const QString& key) {
    return list.FindKey(key);
}

void DesignerTest::Select(designer::ListGrid& list, int a, int b) {
    list.Grid().Select(a, 0, b, list.Grid().Cols() - 1);
}

void DesignerTest::SelectRows(designer::ListGrid& list, std::vector<int> rows) {
    list.Grid().SetIsSelected(-1, false);
    for (int r : rows)
        list.Grid().SetIsSelected(r, true);
}

void DesignerTest::Drop(designer::ListGrid& source, designer::ListGrid& target, int row) {
    flexgrid::DropInfo drop;
    drop.source = &source.Grid();
    drop.rows = source.Grid().DraggedRows();
    drop.row = row;
    target.Grid().RaiseOLEDragDrop(drop);
}

void DesignerTest::FilterThrough(frmDesign& d, designer::ListGrid& list, const QString& field,
                                 const QStringList& values) {
    host.scripts[QStringLiteral("frmFilter")] = [values](Dialog& dialog) {
        auto& f = static_cast<frmFilter&>(dialog);
        designer::ListGrid& available = f.fgFilter[0];
        for (const QString& value : values) {
            int row = -1;
            for (int r = available.FirstRow(); r <= available.LastRow(); ++r)
                if (available.CaptionText(r).trimmed() == value) row = r;
            ASSERT_GT(row, 0) << value.toStdString();
            SelectRows(available, {row});
            Drop(available, f.fgFilter[1], f.fgFilter[1].RowCount());
        }
        f.cmdOk_Click();
    };
    d.mCurrentGrid = &list;
    d.mPopupCaption = field;
    d.mnuFilter_Click();
}

} // namespace designertest

// The sample cross-tab report against sums worked out independently from its
// data table with python3-dbfread: the grand total and every subtotal, per
// column item and across total, for every plain measure, and every ratio
// measure there as the ratio of those sums.

#include "platform/vb/Format.h"
#include "tests/engine/EngineFixtures.h"

#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Prints "MEASURE <caption> <decimals>" per plain displayed measure, "RATIO
// <caption> <dividend caption> <divisor caption> <factor>" per ratio measure, then
// "SUM <level-1 row value or *> <column value or *> <caption> <sum>", summing
// the page query's groups as the grid shows them (positive values only).
const char* kScript = R"(
import sys, dbfread
layout = list(dbfread.DBF(sys.argv[1]))
def axis(a):
    return [r for r in layout if (r['LAYOUT'] or '').strip().upper() == a]
def text(v):
    return str(int(v)) if isinstance(v, (int, float)) else str(v).strip()
rows = []
for level in range(1, len(layout) + 1):
    found = [r['FNAME'].strip().upper() for r in axis('R') if r['LEVEL'] == level]
    if not found: break
    rows += found
col = [r for r in axis('C') if r['LEVEL'] == 1][0]['FNAME'].strip().upper()
measures = [r for r in layout if not (r['LAYOUT'] or '').strip() and (r['FTYPE'] or '').strip().upper() == 'N']
shown = []
for level in range(1, len(measures) + 1):
    m = [r for r in measures if r['LEVEL'] == level]
    if not m: break
    shown.append(m[0])
plain = [m for m in shown if not (m['TITLE'] or '').strip()]
# The page query's groups: every row dimension and the column, ROUND(SUM(..), FDEC).
groups = {}
for rec in dbfread.DBF(sys.argv[2]):
    key = tuple(text(rec[f]) for f in rows) + (text(rec[col]),)
    for m in plain:
        k = key + (m['FDESC'].strip(),)
        groups[k] = groups.get(k, 0.0) + (rec[m['FNAME'].strip().upper()] or 0)
sums = {}
for k, v in groups.items():
    m = [m for m in plain if m['FDESC'].strip() == k[-1]][0]
    v = round(v, m['FDEC'])
    if v <= 0: continue  # the grid leaves such cells empty and adds them nowhere
    if (m['DIVISOR'] or 0) > 0: v = v / m['DIVISOR']
    r, c = k[0], k[-2]
    for key in ((r, c), (r, '*'), ('*', c), ('*', '*')):
        sums[key + (k[-1],)] = sums.get(key + (k[-1],), 0.0) + v
for m in plain:
    print('MEASURE\t%s\t%d' % (m['FDESC'].strip(), m['FDEC']))
for m in shown:
    lines = (m['TITLE'] or '').split('\r\n')
    if len(lines) < 2 or lines[0].split('=')[-1].upper() != 'P': continue
    a, rest = lines[1].split('/')
    b, factor = rest.split('*')
    caption = {r['FNAME'].strip().upper(): r['FDESC'].strip() for r in shown}
    print('RATIO\t%s\t%s\t%s\t%s' % (m['FDESC'].strip(), caption[a.strip().upper()],
                                      caption[b.strip().upper()], factor.strip()))
for (r, c, caption), v in sorted(sums.items()):
    print('SUM\t%s\t%s\t%s\t%.6f' % (r, c, caption, v))
)";

// Compares two independent routes to the same numbers: the script adds up the data table, the
// probe builds the report and prints its grid. Only total rows are compared, since the script
// keeps no sums below the first row level.
TEST(SampleCrossCheck, TotalsEqualTheSumsOfTheDataTable) {
    const QString folder = testsupport::sourceDir() + QStringLiteral("/samples/ads");
    const QString layout = folder + QStringLiteral("/Media_Spend.STR");
    if (!QFileInfo::exists(layout)) GTEST_SKIP() << "no sample report";
    const QString python =
        testsupport::runPython(QString::fromUtf8(kScript), {layout, folder + QStringLiteral("/ADS.DBF")});
    ASSERT_FALSE(python.isEmpty());
    QHash<QString, int> decimals;
    QHash<QString, double> sums;        // "row|column|caption"
    QHash<QString, QStringList> ratios; // caption: dividend, divisor, factor
    // Every line is tab-separated with its kind in field 0. Skipping empty parts drops the piece
    // after the last line break, so f[0] always exists.
    for (const QString& line : python.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("MEASURE")) decimals.insert(f[1], f[2].toInt());
        // The key joins row, column and caption, with * for a total: "TV|2020|Spend" is one cell
        // of a subtotal row, "*|*|Spend" the grand total over all columns.
        if (f[0] == QLatin1String("SUM")) sums.insert(f[1] + '|' + f[2] + '|' + f[3], f[4].toDouble());
        // mid(2) drops the kind and the caption, which leaves the dividend at 0, the divisor at 1
        // and the factor at 2.
        if (f[0] == QLatin1String("RATIO")) ratios.insert(f[1], f.mid(2));
    }
    // An empty hash would make the loop below skip its cells, so the script's output is checked
    // before the grid is read.
    ASSERT_FALSE(decimals.isEmpty());
    ASSERT_FALSE(ratios.isEmpty()); // the sample's spend per spot

    QTemporaryDir temp;
    auto run = enginetest::RunProbe({layout}, temp.path());
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join('\n'));
    ASSERT_GE(run.lines.size(), 4);
    auto cells = [&](int row) { return run.lines[row + 1].split(QLatin1Char('\t')).mid(4); };
    const QStringList items = cells(0);
    const QStringList captions = cells(1);

    int checked = 0;
    int totalRows = 0;
    // Rows 0 and 1 are the headings read above. The condition uses r + 1 because of the same shift
    // by one line.
    for (int r = 2; r + 1 < run.lines.size(); ++r) {
        const QStringList line = run.lines[r + 1].split(QLatin1Char('\t'));
        // T marks the grand total row. An S row is a subtotal and counts only with level 1 in
        // field 2; deeper subtotals and detail rows have no sum to compare with.
        const QString kind = line[1];
        if (kind != QLatin1String("T") && !(kind == QLatin1String("S") && line[2] == QLatin1String("1")))
            continue;
        ++totalRows;
        // Field 5 is the cell of grid column 1, the level-1 label, in the script's own spelling of
        // the value.
        const QString rowKey = kind == QLatin1String("T") ? QStringLiteral("*") : line[5];
        const QStringList values = line.mid(4);
        for (int c = 0; c < values.size(); ++c) {
            const bool ratio = ratios.contains(captions[c]);
            // The label columns have no measure caption in heading row 1 and drop out here, as
            // would a measure the script did not report.
            if (!decimals.contains(captions[c]) && !ratio) continue;
            // A column headed "Total ..." adds up all column items, which the script files under
            // *.
            const QString colKey =
                items[c].startsWith(QLatin1String("Total ")) ? QStringLiteral("*") : items[c];
            // A group without a positive sum has no entry in the hash. It reads as 0, which agrees
            // with the empty cell the grid shows for it.
            auto sum = [&](const QString& caption) {
                return sums.value(rowKey + '|' + colKey + '|' + caption, 0.0);
            };
            // Hides the row counter r up to the end of this pass. It is empty for a plain measure,
            // so its elements are read only in the ratio branch.
            const QStringList r = ratios.value(captions[c]);
            // A ratio is worked out from the two totals and not by adding ratios: a dividend sum
            // of 300, a divisor sum of 20 and a factor of 1 give 15.
            const double expected = ratio ? sum(r[0]) / sum(r[1]) * r[2].toDouble() : sum(captions[c]);
            // Stays 0 for an empty cell, because the parse is then not run.
            double shown = 0;
            ASSERT_TRUE(values[c].isEmpty() || vb::TryParseNumber(values[c], shown)) << qPrintable(values[c]);
            // Half a unit of the last decimal shown: 0.005 for a measure with two decimals, 0.5
            // for one with none. A ratio is held to two decimals. The small addition absorbs
            // floating-point error.
            const double tolerance =
                ratio ? 0.005 + 1e-6 : 0.5 * std::pow(10.0, -decimals.value(captions[c])) + 1e-6;
            EXPECT_NEAR(shown, expected, tolerance)
                << qPrintable(rowKey) << " / " << qPrintable(items[c]) << " / " << qPrintable(captions[c]);
            ++checked;
        }
    }
    // The grand total row and one subtotal row per level-1 value, every plain measure column.
    int rowValues = 0;
    // One measure is enough to count the rows. Its keys with * as column occur once per level-1
    // value and once for the grand total, so three media would give 4.
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it)
        if (it.key().endsWith(QLatin1String("|*|") + decimals.constBegin().key())) ++rowValues;
    EXPECT_EQ(totalRows, rowValues);
    // Keeps the test from passing when captions match nowhere and the loop compares nothing.
    EXPECT_GT(checked, 10);
}

} // namespace

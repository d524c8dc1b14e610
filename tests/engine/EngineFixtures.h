#pragma once
// Small dBase data and layout tables for the engine tests, and a runner of the
// headless probe.

#include "tests/support/QtPrinters.h"
#include "tests/support/ReportTables.h"
#include "tests/support/TestPaths.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace enginetest {

using testsupport::LayoutRow;
// A dimension row of a cross-tab layout; `key` is the page key of a level-1 column.
LayoutRow Dimension(const QString& name, const QString& desc, const QString& type, int len,
                    const QString& layout, int level, bool showTotal = false, int key = 0);
// A measure row of a cross-tab layout.
LayoutRow Measure(const QString& name, const QString& desc, int len, int dec, int level,
                  bool showTotal = false, const QString& title = {}, int divisor = 0);
// A field row of a detail layout.
LayoutRow DetailField(const QString& name, const QString& desc, const QString& type, int len, int dec,
                      bool displayed, int column, int level = 0);
inline void WriteLayout(const QString& path, const std::vector<LayoutRow>& rows) {
    testsupport::WriteLayoutTable(path, rows);
}

using testsupport::Column;
inline void WriteData(const QString& path, const std::vector<Column>& columns,
                      const std::vector<std::vector<QVariant>>& rows) {
    testsupport::WriteDataTable(path, columns, rows);
}

struct ProbeRun {
    int exitCode = -1;
    QStringList lines;    // standard output, one entry per line
    QStringList messages; // standard error, one entry per line
};
// Runs tallyon-probe with the arguments; working copies go below `tempFolder`.
ProbeRun RunProbe(const QStringList& args, const QString& tempFolder);

// One expected probe line from its fields (tab-joined).
QString Line(const QStringList& fields);

} // namespace enginetest

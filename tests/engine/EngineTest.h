#pragma once
// A fresh program per in-process engine test (testsupport::ProgramTest).
// Open() opens a report as the command line does.

#include "tests/engine/EngineFixtures.h"
#include "tests/support/ProgramTest.h"

#include <memory>

namespace ado {
class AccessSource;
}

namespace enginetest {

class EngineTest : public testsupport::ProgramTest {
protected:
    // OpenCorvex with the argument as the command line gives it; then the report is built.
    bool OpenAndBuild(const QString& argument);
    // Opens only; the test sets filters or state before it builds.
    bool Open(const QString& argument);
    // Writes a data table ADS.DBF and a cross-tab layout ADS.STR into the folder
    // `name`; the layout's path.
    QString Report(const std::vector<Column>& columns, const std::vector<std::vector<QVariant>>& rows,
                   const std::vector<LayoutRow>& layout, const QString& name = QStringLiteral("report"));
    // An Access database of one table, held by `source`, as the open report's data.
    void OpenAccessTable(std::unique_ptr<ado::AccessSource> source, const QString& table);
    // The cross-tab of the layout state the test set: page statements, then the grid.
    void BuildCrossTab();
    // The report grid as the probe prints it, without its first line: per row its
    // kind (H, T, S, D), outline level and cell texts from column 1, tab-joined.
    QStringList GridLines() const;
};

} // namespace enginetest

#pragma once
// What the export tests share: a fresh program with the scripted window host
// (frametest::FrameTest), report grids set up by hand, and small reports of
// our own built by the engine.

#include "tests/frame/FrameTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class frmMain;
namespace flexgrid {
class FlexGrid;
}

namespace exporttest {

class ExportTest : public frametest::FrameTest {
protected:
    frmMain& form();
    flexgrid::FlexGrid& grid();
    // VSFlexGrid1 := the rows given (cell texts from column 0), with one fixed column.
    void setGrid(const std::vector<QStringList>& rows, int fixedRows);
    // A detail report of our own, opened and built: MEDIA (group), NOTE, SPEND
    // (N 10.2) displayed, and CLIPDET naming clips/a.jpg for the first record
    // (the file exists) and a file that does not for the second.
    void buildDetail();
    // The sample layout `name` of samples/ads, opened and built.
    void buildSample(const QString& name);
    // The report grid's texts, colours, weights and cell data (what an export must not change).
    QString dump() const;
    QByteArray bytes(const QString& path) const;
};

} // namespace exporttest

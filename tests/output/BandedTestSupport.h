#pragma once
// What the banded report tests share: small record sets built in memory, and
// a preview with fixed text metrics (an 8-point character 80 twips wide, a
// line 160 high, so a text row is 180) over a one-cell Tahoma 8 report grid,
// A4 without margins unless a test sets them.

#include "output/frmPrint.h"
#include "platform/ado/Recordset.h"
#include "platform/flexgrid/FlexGrid.h"
#include "tests/support/MessageRecorder.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace bandedtest {

struct FieldSpec {
    const char* name;
    int type; // ado::DataTypeEnum
    long size = 0;
};

// A disconnected record set of these fields holding these rows (an invalid
// QVariant is Null), standing at its first record.
std::unique_ptr<ado::Recordset> Records(const std::vector<FieldSpec>& fields,
                                        const std::vector<std::vector<QVariant>>& rows);

class BandedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The default preview, with the report grid and the record set set.
    frmPrint& preview();
    // Loads the preview: the report is built.
    frmPrint& load();
    // The printed lines of a page: the texts sharing a line's top, tab-joined.
    QStringList lines(int page);
    // Every page's lines, pages separated by "--".
    QStringList allLines();

    std::unique_ptr<ado::Recordset> data;
    flexgrid::FlexGrid grid;
    std::unique_ptr<testsupport::MessageRecorder> recorder;
};

} // namespace bandedtest

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

/*
 * Builds record sets in memory and drives the default print preview for the banded report tests.
 * Metrics and grid come from SetUp, so the preview is usable only after it; a test fills the
 * record set, load() hands both to the shared frmPrint and builds the report, and the line readers
 * take the printed pages from that same form.
 */
#include "tests/output/BandedTestSupport.h"

#include "platform/printer/TextMetrics.h"
#include "platform/vb/Cursor.h"
#include "report/Forms.h"
#include "tools/probe/DocumentText.h"

#include <QDate>
#include <QTime>

namespace bandedtest {

std::unique_ptr<ado::Recordset> Records(const std::vector<FieldSpec>& fields,
                                        const std::vector<std::vector<QVariant>>& rows) {
    auto rs = std::make_unique<ado::Recordset>();
    for (const FieldSpec& f : fields)
        rs->Fields().Append(QString::fromLatin1(f.name), f.type, f.size);
    rs->Open();
    for (const auto& row : rows) {
        rs->AddNew();
        for (std::size_t i = 0; i < row.size(); ++i)
            rs->Fields()[int(i)] = row[i];
        rs->Update();
    }
    // The cursor is left at the last row added, so it is moved back; an empty set has no first
    // record to go to.
    if (rs->RecordCount() > 0) rs->MoveFirst();
    return rs;
}

void BandedTest::SetUp() {
    recorder = std::make_unique<testsupport::MessageRecorder>();
    frmPrint::SetTextMetrics(std::make_shared<printer::FixedTextMetrics>());
    grid.SetRows(1);
    grid.SetCols(1);
    grid.SetFontName(QStringLiteral("Tahoma"));
    grid.SetFontSize(8);
}

void BandedTest::TearDown() {
    // The preview holds plain pointers to this fixture's grid and data, so it is reset before they
    // are destroyed.
    frmPrint::ResetDefault();
    Forms::Clear();
    frmPrint::SetTextMetrics(nullptr);
    vb::RestoreCursor();
    recorder.reset();
}

frmPrint& BandedTest::preview() {
    frmPrint& p = frmPrint::Default();
    p.ReportGrid = &grid;
    p.Data = data.get();
    // A fixed date and time keep printed stamps the same on every run.
    p.Today = [] { return QDate(2024, 7, 1); };
    p.TimeOfDay = [] { return QTime(9, 5, 7); };
    return p;
}

frmPrint& BandedTest::load() {
    frmPrint& p = preview();
    p.Load();
    return p;
}

QStringList BandedTest::lines(int page) {
    return documenttext::PageLines(preview().VP, page);
}

QStringList BandedTest::allLines() {
    QStringList all;
    for (int page = 1; page <= preview().VP.PageCount(); ++page) {
        if (page > 1) all << QStringLiteral("--");
        all << lines(page);
    }
    return all;
}

} // namespace bandedtest

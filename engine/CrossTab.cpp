// The cross-tab routines: the page statements, opening a page into the pivot,
// and the grid build.

#include "engine/GridBuild.h"
#include "engine/GridEngine.h"
#include "engine/SummarySql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/FieldTypes.h"
#include "platform/ado/Recordset.h"
#include "platform/pivot/TDataLite.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/ReportGrid.h"

namespace engine {

void BuildSummarySql(ReportGrid& r) {
    vb::ShowHourglass(); // left on for BuildGrid, which follows and restores it
    try {
        LayoutInput in{r.gDimensions, r.gVariables, r.FieldLists(), r.gDbKind, r.gDataTable, r.gCriteriaSql};
        SummarySql out = BuildSummarySql(in);
        r.gPageSql = out.pageSql;
        r.gDownLevels = std::int16_t(out.downLevels);
        r.gAcrossLevels = std::int16_t(out.acrossLevels);
        r.mRowFieldList = out.rowFieldList;
        if (out.acrossBuilt) {
            r.mAcrossChains = out.acrossChains;
            r.gAcrossNames = out.acrossNames;
            r.mPageDescriptors = out.pageDescriptors;
            r.mPageTotalLevels = out.totalLevels;
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        r.gPageSql = QStringList{QString()};
        vb::RestoreCursor();
    }
}

void OpenPageQuery(ReportGrid& r) {
    pivot::TDataLite& pivot = r.TDataLite1;
    // The pivot is emptied first, so a page that cannot be read shows as an empty
    // page, never with the columns of the page before.
    pivot.Clear();
    r.mPivotBound = false;
    try {
        if (!r.gRsData || !r.gConn) vb::Raise(vb::err::ObjectRequired);
        ado::Recordset& rs = *r.gRsData;
        if (rs.State() == ado::adStateOpen) rs.Close();
        rs.SetCursorLocation(ado::adUseServer);
        rs.Open(r.gPageSql.value(r.gPage), r.gConn.get(), ado::adOpenStatic, ado::adLockReadOnly);

        pivot.SetDataSource(&rs);
        pivot.SetRowFields(r.mRowFieldList);
        pivot.SetColumnFields(r.mAcrossChains.value(r.gPage));
        const bool dialect = r.gDbKind == QLatin1String("FoxPro") || r.gDbKind == QLatin1String("Access");
        const int nVars = DisplayedVariableCount(r.gVariables);
        for (int k = 1; k <= nVars; ++k) {
            FitDescriptorValues(r, pivot.ColumnFields());
            if (dialect)
                pivot.SetColumnValues(MeasureName(r.gVariables(k), r.gDbKind),
                                      r.mPageDescriptors.value(r.gPage));
        }
        r.mPivotBound = true;
        pivot.Refresh();
    } catch (const vb::VbError& e) {
        pivot.Clear();
        r.mPivotBound = false;
        vb::RestoreCursor();
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

void FitDescriptorValues(ReportGrid& r, const QString& chain) {
    if (r.gPage < 1 || r.gPage >= r.mPageDescriptors.size()) return;
    auto sizeOf = [&r](const QString& name) -> std::optional<int> {
        try {
            const ado::Fields& fields = r.gRsData->Fields();
            int index = fields.IndexOf(name);
            if (index < 0) return std::nullopt;
            const ado::Field& field = fields.Item(index);
            if (!ado::IsFixedLengthTextType(field.Type())) return std::nullopt;
            return int(field.ActualSize());
        } catch (const vb::VbError&) {
            return std::nullopt; // no current record: the literal stays as it is
        }
    };
    QString& descriptor = r.mPageDescriptors[r.gPage];
    descriptor = FitDescriptorValues(descriptor, chain, sizeOf);
}

void BuildGrid(ReportGrid& r) {
    GridBuild build(r);
    build.Run();
}

} // namespace engine

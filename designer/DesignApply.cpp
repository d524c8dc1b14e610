// Apply: the designer's lists written back into the field arrays, the value
// lists and the criteria texts, then one rebuild of the report. Everything is
// written into copies first and becomes the report's state only when every step
// succeeded, so that a failure leaves the report as it was.

#include "designer/FilterCriteria.h"
#include "designer/frmDesign.h"
#include "engine/GridEngine.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/NumberedError.h"
#include "report/PublicModule.h"
#include "report/ReportGrid.h"
#include "report/ValueList.h"

using designer::ListGrid;

namespace {
constexpr int kPage = 0;
constexpr int kRow = 1;
constexpr int kColumn = 2;
constexpr int kAvailable = 0;
constexpr int kSelected = 1;

bool IsAxis(const QString& layout) {
    return layout == QLatin1String("R") || layout == QLatin1String("C");
}

// The value lists of the fields without a filter as they are after a change of
// the layout: a row or column dimension lists all its values again, any other
// field only its caption. Filled into `fresh`, element by element.
void RefreshFieldCombos(const FieldArray& dimensions, const ValueLists& lists, ValueLists& fresh) {
    for (int i = 1; i <= dimensions.Count() && i <= lists.UBound(); ++i) {
        if (!lists.IsLoaded(i) || IsFilteredList(lists(i))) continue;
        const FieldInfo& field = dimensions(i);
        fresh.Load(i);
        ValueList& list = fresh(i);
        list = lists(i);
        list.Clear();
        list.AddItem(vb::Trim(field.FDesc));
        // FillFieldValues reports its own failures; the list keeps what it got.
        if (IsAxis(field.Layout))
            FillFieldValues(fresh, i, vb::UCase(vb::Trim(field.FName)), vb::UCase(vb::Trim(field.FType)));
    }
}
} // namespace

void frmDesign::ReadDimensionGrids(FieldArray& dimensions) const {
    const ListGrid& pages = fg[kPage];
    for (int r = pages.FirstRow(); r <= pages.LastRow(); ++r) {
        FieldInfo& f = dimensions(FindDimensionByDesc(pages.Key(r)));
        f.Layout = QStringLiteral("P");
        f.Level = 0;
        f.FDec = 0;
    }
    const ListGrid& rows = fg[kRow];
    for (int r = rows.FirstRow(); r <= rows.LastRow(); ++r) {
        FieldInfo& f = dimensions(FindDimensionByDesc(rows.Key(r)));
        f.Layout = QStringLiteral("R");
        f.Level = std::int16_t(r);
        f.FDec = 0;
        f.ShowTotal = rows.Checked(r);
    }
    // Block heads get the page keys 0, 2, 3, ... in list order; the nested fields
    // their levels 2, 3, ... from the first block.
    const ListGrid& columns = fg[kColumn];
    int key = 0;
    for (int r = columns.FirstRow(); r <= columns.LastRow(); ++r) {
        const int i = FindDimensionByDesc(columns.Key(r));
        if (i == 0) break;
        FieldInfo& f = dimensions(i);
        if (columns.Level(r) == 1) {
            f.FDec = std::int16_t(key);
            f.Level = 1;
            key = key == 0 ? 2 : key + 1;
        } else if (key < 3) {
            f.FDec = 0;
            f.Level = std::int16_t(r);
        }
        f.Layout = QStringLiteral("C");
        f.ShowTotal = columns.Checked(r);
    }
}

void frmDesign::ReadVariableGrids(FieldArray& dimensions, FieldArray& variables) const {
    const ListGrid& selected = fgVars[kSelected];
    const ListGrid& available = fgVars[kAvailable];
    if (gIsDtr) {
        // "Selected" gives the columns in list order; its leading ticks the group levels.
        int group = 0;
        for (int r = selected.FirstRow(); r <= selected.LastRow(); ++r) {
            FieldInfo& f = dimensions(selected.Entry(r));
            group = selected.Checked(r) ? group + 1 : 0;
            f.Level = std::int16_t(group);
            f.Displayed = true;
            f.Divisor = std::int16_t(r - selected.FirstRow() + 1);
        }
        for (int r = available.FirstRow(); r <= available.LastRow(); ++r) {
            FieldInfo& f = dimensions(available.Entry(r));
            f.Displayed = false;
            f.Divisor = 0;
        }
        return;
    }
    // The measures shown, in list order, then the others; none is lost.
    FieldArray ordered;
    std::vector<bool> placed(size_t(variables.Count()) + 1, false);
    auto place = [&](int entry, std::int16_t level, bool showTotal) {
        FieldInfo v = variables(entry);
        v.Level = level;
        v.ShowTotal = showTotal;
        ordered.Append(std::move(v));
        placed[size_t(entry)] = true;
    };
    for (int r = selected.FirstRow(); r <= selected.LastRow(); ++r)
        place(selected.Entry(r), std::int16_t(r - selected.FirstRow() + 1), selected.Checked(r));
    for (int r = available.FirstRow(); r <= available.LastRow(); ++r)
        place(available.Entry(r), 0, false);
    for (int i = 1; i <= variables.Count(); ++i)
        if (!placed[size_t(i)]) place(i, 0, false);
    variables = std::move(ordered);
}

bool frmDesign::Apply() {
    if (!mDimsChanged && !mVarsChanged && !mFiltersChanged) {
        cmdApplyEnabled = false;
        emit changed();
        return true;
    }
    try {
        vb::HourglassGuard hourglass;
        ValueLists& lists = Lists();
        FieldArray dimensions = gDimensions;
        FieldArray variables = gVariables;
        if (mDimsChanged) ReadDimensionGrids(dimensions);
        if (mVarsChanged) ReadVariableGrids(dimensions, variables);
        // A detail list reads its filters from the value lists; a cross-tab's page
        // fields need the criteria texts, its other fields their refreshed lists.
        const bool criteria = mDimsChanged || (mFiltersChanged && !gIsDtr);
        ValueLists fresh;
        designer::FilterCriteria texts;
        if (criteria) {
            RefreshFieldCombos(dimensions, lists, fresh);
            texts = designer::BuildFilterCriteria(dimensions, lists,
                                                  gDbKind == QLatin1String("Access") ? ado::DbKind::Access
                                                                                     : ado::DbKind::FoxPro);
        }

        gDimensions = std::move(dimensions);
        gVariables = std::move(variables);
        if (mVarsChanged && !gIsDtr) {
            // The measures now stand in list order: "Selected", then "Available".
            int entry = 0;
            for (designer::ListGrid* list : {&fgVars[kSelected], &fgVars[kAvailable]})
                for (int r = list->FirstRow(); r <= list->LastRow(); ++r)
                    list->Grid().SetRowData(r, ++entry);
        }
        for (int i = 1; i <= fresh.UBound(); ++i)
            if (fresh.IsLoaded(i)) lists(i) = fresh(i);
        if (criteria) {
            gCriteriaSql = texts.sql;
            gCriteriaText = texts.text;
        }
        RebuildReport(mVarsChanged, mDimsChanged || mFiltersChanged);

        mDimsChanged = mVarsChanged = mFiltersChanged = false;
        cmdApplyEnabled = false;
        // A later "Ignore filters applied ?" goes back to what is applied now.
        mFilterSnapshots.clear();
        emit changed();
        return true;
    } catch (const vb::VbError& e) {
        vb::RestoreCursor();
        ShowNumberedError(e);
        return false;
    }
}

// One build gives the grid that building after the measures and again after
// the dimensions would give: the grid build starts every grid afresh.
void frmDesign::RebuildReport(bool variablesChanged, bool dimensionsChanged) {
    ReportGrid& report = *Report;
    if (gIsDtr) {
        engine::ShowDetailReport(report);
        return;
    }
    if (dimensionsChanged) {
        gDownLevels = std::int16_t(fg[kRow].DataRows());
        gAcrossLevels = std::int16_t(CountAcrossDims());
    }
    gPage = 1;
    engine::BuildSummarySql(report);
    if (variablesChanged) report.VSFlexGrid1.Clear();
    engine::BuildGrid(report);
    designer::RefreshGraph();
}

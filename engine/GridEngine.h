#pragma once
// The grid engine's routines of the report window, on the report state they
// take as their first argument: the cross-tab (page statements, one page into
// the pivot, the grid build), the detail list, and the grid's own behaviour on
// its events (outline collapse and sort, the clip-file click, Ctrl+C). The
// report window's routines of the same names hand their work to these.

#include <QString>
#include <cstdint>

class ReportGrid;

namespace engine {

// --- the cross-tab ---
// gPageSql, the level counts, the row field list and the page descriptors of the
// open layout; a failure is shown (critical icon) and leaves no page. Leaves the
// hourglass on for BuildGrid, which follows and restores it.
void BuildSummarySql(ReportGrid& r);
// Opens page gPage into the pivot; a page that cannot be read leaves it empty after a message.
void OpenPageQuery(ReportGrid& r);
// Pads the page descriptor's character literals to the page query's field sizes.
void FitDescriptorValues(ReportGrid& r, const QString& chain);
// Builds the grid from page gPage to the last, then the finishing passes.
void BuildGrid(ReportGrid& r);

// --- the detail list ---
// The SQL literals of a detail field's value filter, joined by ",".
QString GetFilterValueList(ReportGrid& r, std::int16_t field);
void ShowDetailReport(ReportGrid& r);

// --- the grid's events ---
void AfterCollapse(ReportGrid& r, std::int32_t row, std::int16_t state);
void BeforeSort(ReportGrid& r, std::int32_t col, std::int16_t& order);
void AfterSort(ReportGrid& r, std::int32_t col, std::int16_t order);
// Sorts the children of every outline node below the node at `row`.
void SortChildNodes(ReportGrid& r, std::int32_t& row, std::int16_t& setting);
// A left click on a clip picture opens its clip file.
void BeforeMouseDown(ReportGrid& r, std::int16_t button, std::int16_t shift, float x, float y, bool& cancel);
// Ctrl+C copies the selection with the header rows above it.
void KeyDown(ReportGrid& r, std::int16_t& keyCode, std::int16_t& shift);

} // namespace engine

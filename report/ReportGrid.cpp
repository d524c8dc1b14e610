#include "report/ReportGrid.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/pivot/TDataLite.h"

ReportGrid::ReportGrid()
    : m_grid1(std::make_unique<flexgrid::FlexGrid>()), m_grid2(std::make_unique<flexgrid::FlexGrid>()),
      m_pivot(std::make_unique<pivot::TDataLite>()), gDimensions(::gDimensions), gVariables(::gVariables),
      gPageSql(::gPageSql), gPage(::gPage), gDownLevels(::gDownLevels), gAcrossLevels(::gAcrossLevels),
      gAcrossNames(::gAcrossNames), gDbKind(::gDbKind), gDataFolder(::gDataFolder), gDataTable(::gDataTable),
      gCriteriaSql(::gCriteriaSql), gIsDtr(::gIsDtr), gHasClipDet(::gHasClipDet), gConn(::gConn),
      gRsData(::gRsData), VSFlexGrid1(*m_grid1), VSFlexGrid2(*m_grid2), TDataLite1(*m_pivot) {}

ReportGrid::~ReportGrid() = default;

// The globals of the shared module and the life of the shared objects.

#include "report/PublicModule.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

std::unique_ptr<ado::Connection> gConn;
std::unique_ptr<ado::Recordset> gRsData;
std::unique_ptr<ado::Recordset> gRsStruct;
QString gDbKind;
QString gLayoutPath;
QString gDataFolder;
QString gDataTable;
QString gStructFile;
bool gIsDtr = false;
bool gHasClipDet = false;
FieldArray gDimensions;
FieldArray gVariables;
QStringList gPageSql;
std::int16_t gPage = 0;
std::int16_t gDownLevels = 0;
std::int16_t gAcrossLevels = 0;
QStringList gAcrossNames;
QString gCriteriaSql;
QString gCriteriaText;

void CreateSharedObjects() {
    gConn = std::make_unique<ado::Connection>();
    gRsData = std::make_unique<ado::Recordset>();
    gRsStruct = std::make_unique<ado::Recordset>();
}

void ReleaseSharedObjects() {
    // Clean-up at exit: failures are of no interest any more.
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    quietly([] {
        if (gRsStruct && gRsStruct->State() == ado::adStateOpen) gRsStruct->Close();
    });
    quietly([] {
        if (gRsData && gRsData->State() == ado::adStateOpen) gRsData->Close();
    });
    quietly([] {
        if (gConn && gConn->State() == ado::adStateOpen) gConn->Close();
    });
    gRsStruct.reset();
    gRsData.reset();
    gConn.reset();
}

void ResetPublicModule() {
    ReleaseSharedObjects();
    ReleaseWorkingCopies();
    gDbKind.clear();
    gLayoutPath.clear();
    gDataFolder.clear();
    gDataTable.clear();
    gStructFile.clear();
    gIsDtr = false;
    gHasClipDet = false;
    gDimensions.Erase();
    gVariables.Erase();
    gPageSql.clear();
    gPage = 0;
    gDownLevels = 0;
    gAcrossLevels = 0;
    gAcrossNames.clear();
    gCriteriaSql.clear();
    gCriteriaText.clear();
}

bool IsReportOpen() {
    return gRsStruct && gRsStruct->State() == ado::adStateOpen;
}

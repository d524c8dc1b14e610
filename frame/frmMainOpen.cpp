// Opening a report: the open argument, the working copy of dBase data, the
// connection, the layout table, and the open dialog.

#include "frame/MDIForm1.h"
#include "frame/OpenArgument.h"
#include "frame/frmMain.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

const QString kUnauthorized = QStringLiteral("Unauthorized execution. Can't continue!");

// The name of the file `name` in `folder` as it is spelled there (matched without
// regard to case), or `name` itself when there is none.
QString spelledAsInFolder(const QString& folder, const QString& name) {
    QString found = os::FindFileNoCase(folder, name);
    return found.isEmpty() ? name : os::GetFileName(found);
}

// A path for a connection text: a ';' would end its value and start another key.
QString connectionPath(const QString& path) {
    if (path.contains(QLatin1Char(';')))
        vb::Raise(vb::err::BadFileNameOrNumber, QStringLiteral("Bad file name or number: ") + path);
    return path;
}

// A refusal that ends the program: its message, no report left open, the end.
[[noreturn]] void refuse(frmMain& form, const QString& message) {
    vb::MsgBox(message, vb::vbCritical);
    form.CloseReport();
    if (form.IsLoaded()) form.Unload();
    EndProgram();
}

QString OpenDialogStartFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists()) return desktop;
    return QDir::homePath();
}

QString lookUpReportTable(const QString& reportType, const QString& details) {
    ado::Command cmd;
    cmd.SetActiveConnection(gConn.get());
    cmd.SetCommandText(
        QStringLiteral("SELECT TableName FROM ReportSpecification WHERE ReportType=? AND Details=?"));
    cmd.Parameters().Append(reportType);
    cmd.Parameters().Append(details);
    std::unique_ptr<ado::Recordset> rs = cmd.Execute();
    QString table = vb::Trim(vb::CStr(rs->Fields()[QStringLiteral("TableName")].Value()));
    rs->Close();
    return table;
}

// The fixed-format report an open argument names: 1 and 2 on either kind of
// data, 3 on dBase data only; any other number runs nothing.
void runFixedFormat(frmMain& form, int number, bool dBaseData) {
    if (number == 1)
        form.PrintFixedFormat1();
    else if (number == 2)
        form.PrintProgramLog();
    else if (number == 3 && dBaseData)
        form.PrintFixedFormat3();
}

// Files the open looks for in the working copy, of a name or a wildcard: when
// the copy left one out because it could not be read, the reason why.
void requireNothingMissed(const QString& pattern) {
    const QString missed = WorkingCopyMissing(gDataFolder, pattern);
    if (!missed.isEmpty()) vb::Raise(vb::err::PermissionDenied, missed);
}

// A file the open needs from the working copy: when the copy left it out, or the
// user's folder has none, the reason why.
void requireInCopy(const QString& name) {
    if (!os::FindFileNoCase(gDataFolder, name).isEmpty()) return;
    requireNothingMissed(name);
    vb::Raise(vb::err::FileNotFound, QStringLiteral("File not found: ") + gDataFolder + name);
}

// Statements name tables in brackets, which cannot hold a bracket of the name.
void requireNameForStatements(const QString& userPath) {
    const QString name = os::GetFileName(userPath);
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        vb::Raise(vb::err::BadFileNameOrNumber,
                  QStringLiteral("Bad file name or number: ") + userPath +
                      QStringLiteral("\r\nA table whose name holds \"[\" or \"]\" cannot be opened; "
                                     "rename the file."));
}

void requireReadable(const QString& table) {
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM ") + ado::TableName(table) + QStringLiteral(" WHERE 1=2"),
            gConn.get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    rs.Close();
}

} // namespace

bool frmMain::OpenCorvex(QString& path) {
    path.remove(QLatin1Char('"'));
    if (path.isEmpty()) return true;
    {
        QStringList elements = vb::Split(path, QStringLiteral(","));
        elements[0] = ResolveOpenPath(elements[0]);
        path = elements.join(QLatin1Char(','));
    }
    const OpenArgument arg = ParseOpenArgument(path);

    // Refusals that change nothing: the report open before stays as it was.
    if (arg.hasSeparator && arg.kind == OpenArgument::Kind::Unknown) {
        vb::MsgBox(UnknownKindMessage(arg.fileName), vb::vbCritical);
        return false;
    }

    if (CommandLine.isEmpty())
        gLayoutPath = path;
    else if (!vb::EqualsText(os::GetParentFolderName(arg.elements[0]), os::GetParentFolderName(gLayoutPath)))
        gLayoutPath.clear();

    // Copying the data folder and filling the value lists take a while.
    vb::HourglassGuard hourglass;
    // From here the report open before is given up: whatever fails leaves none open.
    bool opened = false;
    auto finish = qScopeGuard([&] {
        if (!opened) CloseReport();
        KeepOnlyWorkingCopy(gDataFolder);
    });

    try {
        CloseReport();
        ClearFieldArrays();
        gPage = 1;
        // The filters and title of the report open before belong to it alone.
        gCriteriaSql.clear();
        gCriteriaText.clear();
        mReportTitle.clear();

        if (!arg.hasSeparator) refuse(*this, kUnauthorized);
        gDataFolder = arg.folder;
        gDataTable = arg.fileName;
        const QString userFolder = arg.folder;

        switch (arg.kind) {
        case OpenArgument::Kind::DataTable: {
            gDataFolder = CopyFolderToTemp(gDataFolder);
            if (gDataFolder.isEmpty()) return false; // its message has been shown
            requireInCopy(gDataTable);
            gDataTable = spelledAsInFolder(gDataFolder, gDataTable);
            if (!arg.hasElement(1)) {
                QStringList layouts = os::ListFiles(gDataFolder, QStringLiteral("*.str"));
                gIsDtr = layouts.isEmpty();
                if (layouts.isEmpty()) layouts = os::ListFiles(gDataFolder, QStringLiteral("*.dtr"));
                if (layouts.isEmpty()) {
                    for (const char* pattern : {"*.str", "*.dtr"})
                        requireNothingMissed(QString::fromLatin1(pattern));
                }
                if (layouts.isEmpty())
                    refuse(*this,
                           QStringLiteral(
                               "No structure file (*.str/*.dtr) found in the folder. Can't continue!"));
                gStructFile = os::GetFileName(layouts.first());
            }
            gDbKind = QStringLiteral("FoxPro");
            break;
        }
        case OpenArgument::Kind::CrossTabLayout:
        case OpenArgument::Kind::DetailLayout: {
            gDataFolder = CopyFolderToTemp(gDataFolder);
            if (gDataFolder.isEmpty()) return false;
            requireInCopy(arg.fileName);
            gStructFile = spelledAsInFolder(gDataFolder, arg.fileName);
            gDataTable.clear();
            for (const QString& table : os::ListFiles(gDataFolder, QStringLiteral("*.dbf"))) {
                if (os::GetFileName(table) == QLatin1String("tempstr.dbf")) continue;
                gDataTable = os::GetFileName(table);
                break;
            }
            if (gDataTable.isEmpty()) requireNothingMissed(QStringLiteral("*.dbf"));
            if (gDataTable.isEmpty())
                refuse(*this,
                       QStringLiteral("No database file (*.dbf) found in the folder. Can't continue!"));
            gIsDtr = arg.kind == OpenArgument::Kind::DetailLayout;
            gDbKind = QStringLiteral("FoxPro");
            break;
        }
        case OpenArgument::Kind::Access:
            gDbKind = QStringLiteral("Access");
            break;
        case OpenArgument::Kind::Unknown:
            break;
        }

        if (gDbKind == QLatin1String("FoxPro")) {
            for (const QString& name : {gDataTable, gStructFile})
                requireNameForStatements(userFolder + name);
            gStructFile = gDataFolder + gStructFile;
            if (gConn->State() == ado::adStateOpen) gConn->Close();
            gConn->Open(QStringLiteral("Driver=Microsoft Visual FoxPro Driver;UID=;PWD=;SourceDB=") +
                        connectionPath(gDataFolder) + QStringLiteral(";SourceType=DBF;Exclusive=No;") +
                        QStringLiteral("BackgroundFetch=No;Collate=Machine;"));
            if (arg.hasElement(1)) {
                runFixedFormat(*this, FixedFormatNumber(arg.element(1)), true);
                return false;
            }
        } else {
            if (vb::Trim(arg.element(1)).isEmpty())
                vb::Raise(vb::err::SubscriptOutOfRange,
                          QStringLiteral("The Access database ") + gDataFolder + gDataTable +
                              QStringLiteral(" needs a report type after its path, as in ") + gDataTable +
                              QStringLiteral(",str: the type under which its ReportSpecification table "
                                             "lists the data and layout tables."));
            if (gConn->State() == ado::adStateOpen) gConn->Close();
            gConn->Open(QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};Dbq=") +
                        connectionPath(gDataFolder + gDataTable) + QStringLiteral(";Uid=Admin;Pwd=;"));
            const QString reportType = arg.element(1);
            gDataTable = lookUpReportTable(reportType, QStringLiteral("data"));
            gStructFile = lookUpReportTable(reportType, QStringLiteral("structure"));
            if (vb::EqualsText(reportType, QStringLiteral("str")))
                gIsDtr = false;
            else if (vb::EqualsText(reportType, QStringLiteral("dtr")))
                gIsDtr = true;
            if (!arg.hasElement(2)) {
                gDataFolder.clear();
            } else {
                runFixedFormat(*this, FixedFormatNumber(arg.element(2)), false);
                return false;
            }
        }

        // A data table that cannot be read is reported once, here, rather than by
        // every value list and the grid.
        requireReadable(gDataTable);
        if (gIsDtr) CheckDivisors();
        gRsStruct->Open(QStringLiteral("SELECT * FROM ") + ado::TableName(gStructFile) +
                            QStringLiteral(" order by fdesc"),
                        gConn.get(), ado::adOpenStatic, ado::adLockReadOnly);
        gHasClipDet = false;
        if (!LoadStructure()) return false;

        for (int i = 1; i <= gDimensions.Count(); ++i) {
            const QString layout = gDimensions(i).Layout;
            if (layout == QLatin1String("C") || layout == QLatin1String("R"))
                if (!CheckDimensionValues(FieldLists(), std::int16_t(i), QStringLiteral("C"))) return false;
        }
        opened = true;
        return true;
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        return false;
    }
}

void frmMain::CheckDivisors() {
    ado::Recordset rs;
    try {
        const QString table = ado::TableName(gStructFile);
        rs.Open(QStringLiteral("SELECT Divisor,count(*) AS Cnt FROM ") + table +
                    QStringLiteral(" WHERE Divisor>0 GROUP BY Divisor"),
                gConn.get(), ado::adOpenStatic, ado::adLockReadOnly);
        bool shared = false;
        for (; !rs.Eof(); rs.MoveNext())
            if (rs.Fields()[QStringLiteral("Cnt")].Value().toDouble() > 1) shared = true;
        rs.Close();
        bool reset = shared;
        if (!reset) {
            rs.Open(QStringLiteral("SELECT Displayed,Divisor FROM ") + table, gConn.get(), ado::adOpenStatic,
                    ado::adLockReadOnly);
            for (; !rs.Eof() && !reset; rs.MoveNext()) {
                double divisor = rs.Fields()[QStringLiteral("Divisor")].Value().toDouble();
                bool displayed = rs.Fields()[QStringLiteral("Displayed")].Value().toBool();
                if (divisor > 0 && !displayed) reset = true;
            }
            rs.Close();
        }
        if (reset) gConn->Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Divisor=0"));
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        try {
            if (rs.State() == ado::adStateOpen) rs.Close();
        } catch (const vb::VbError&) {
        }
    }
}

void frmMain::OpenLayoutFile() {
    try {
        FileDialogRequest request;
        request.filter = QStringLiteral("Layout Files (*.dtr;*.str)|*.dtr;*.str");
        request.initialFolder = OpenDialogStartFolder();
        mFileDialogFolder = request.initialFolder + QLatin1Char('/');
        std::optional<QString> chosen = CurrentWindowHost().ShowOpen(request);
        if (!chosen) vb::Raise(vb::err::CancelError, CancelErrorDescription());
        if (chosen->isEmpty()) return;
        mFirstActivate = false;
        QString path = *chosen;
        if (OpenCorvex(path)) {
            BuildReport();
            if (GridVisible) CurrentWindowHost().FocusReportGrid();
            gLayoutPath = *chosen;
        }
    } catch (const vb::VbError& e) {
        vb::RestoreCursor();
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

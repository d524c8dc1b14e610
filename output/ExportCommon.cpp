#include "output/ExportCommon.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/VbError.h"
#include "report/ReportGrid.h"

#include <QFileInfo>

namespace output {

QString AskExportFile(ReportGrid& r, const QString& kind, const QString& extension, const QString& caption) {
    FileDialogRequest request;
    const QString pattern = QStringLiteral("*.") + extension;
    request.filter = kind + QStringLiteral(" (") + pattern + QStringLiteral(")|") + pattern;
    request.defaultExtension = extension;
    request.fileName = caption + QLatin1Char('.') + extension;
    request.initialFolder = r.mFileDialogFolder;
    const std::optional<QString> chosen = CurrentWindowHost().ShowSave(request);
    if (!chosen || chosen->isEmpty()) vb::Raise(vb::err::CancelError, CancelErrorDescription());
    r.mFileDialogFolder = QFileInfo(*chosen).absolutePath() + QLatin1Char('/');
    return *chosen;
}

ExportCopy::ExportCopy(ReportGrid& r) : m_report(r) {
    r.VSFlexGrid2.SetRedraw(false);
    r.VSFlexGrid2.CopyFrom(r.VSFlexGrid1);
}

ExportCopy::~ExportCopy() {
    flexgrid::FlexGrid& copy = m_report.VSFlexGrid2;
    copy.SetRows(0);
    copy.SetCols(0);
    copy.SetRedraw(true);
}

} // namespace output

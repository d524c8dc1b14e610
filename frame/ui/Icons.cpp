#include "frame/ui/Icons.h"

#include "report/Pictures.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

namespace ui {

void SetUpIconTheme() {
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

namespace {
struct IconName {
    const char* key;
    const char* themeNames; // tried in order, separated by blanks
    QStyle::StandardPixmap fallback;
};

const IconName kIcons[] = {
    {"open", "document-open", QStyle::SP_DialogOpenButton},
    {"save", "document-save", QStyle::SP_DialogSaveButton},
    {"saveas", "document-save-as document-save", QStyle::SP_DriveFDIcon},
    {"changeLayout", "view-refresh document-revert", QStyle::SP_BrowserReload},
    {"preview", "document-print-preview", QStyle::SP_FileDialogContentsView},
    {"criteria", "dialog-information", QStyle::SP_MessageBoxInformation},
    {"ExportToExcel", "x-office-spreadsheet", QStyle::SP_FileIcon},
    {"text", "text-x-generic accessories-text-editor", QStyle::SP_FileLinkIcon},
    {"layout", "document-properties preferences-system", QStyle::SP_FileDialogDetailedView},
    {"fmt", "document-print printer", QStyle::SP_FileDialogListView},
    {"Grid", "x-office-spreadsheet-template format-justify-fill", QStyle::SP_FileDialogListView},
    {"graph2D", "x-office-presentation utilities-system-monitor", QStyle::SP_ComputerIcon},
    {"graph3D", "applications-graphics applications-science", QStyle::SP_DesktopIcon},
    {"help", "help-about help-browser", QStyle::SP_MessageBoxQuestion},
};
} // namespace

QIcon ImageListIcon(const QString& key) {
    if (key == QLatin1String("ZentioLogo") || key == QLatin1String("hand"))
        return QIcon(QPixmap::fromImage(ProgramPicture(key)));
    for (const IconName& icon : kIcons) {
        if (key != QLatin1String(icon.key)) continue;
        for (const QString& name : QString::fromLatin1(icon.themeNames).split(QLatin1Char(' ')))
            if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        return QApplication::style()->standardIcon(icon.fallback);
    }
    return {};
}

QCursor HandCursor() {
    QImage hand = ProgramPicture(QStringLiteral("hand"));
    if (hand.isNull()) return QCursor(Qt::PointingHandCursor);
    QPoint hot = HandHotSpot();
    return QCursor(QPixmap::fromImage(hand), hot.x(), hot.y());
}

} // namespace ui

#include "report/Pictures.h"

#include <QFile>

static void initPictureResources() {
    Q_INIT_RESOURCE(pictures); // the resources of a static library are registered on first use
}

QImage ProgramPicture(const QString& key) {
    static bool registered = (initPictureResources(), true);
    Q_UNUSED(registered);
    if (key != QLatin1String("ZentioLogo") && key != QLatin1String("hand") && key != QLatin1String("clip"))
        return {};
    return QImage(QStringLiteral(":/pictures/") + key + QStringLiteral(".xpm"));
}

QImage ClipPicture() {
    return ProgramPicture(QStringLiteral("clip"));
}

QPoint HandHotSpot() {
    return {5, 1};
}

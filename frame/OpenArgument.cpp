#include "frame/OpenArgument.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFileInfo>

OpenArgument ParseOpenArgument(const QString& argument) {
    OpenArgument a;
    a.text = argument;
    a.text.remove(QLatin1Char('"'));
    a.elements = vb::Split(a.text, QStringLiteral(","));
    if (a.elements.isEmpty()) a.elements << QString();

    QString path = a.elements[0];
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    a.hasSeparator = slash >= 0;
    a.folder = a.hasSeparator ? path.left(slash + 1) : QString();
    a.fileName = a.hasSeparator ? path.mid(slash + 1) : path;

    QString ending = vb::LCase(vb::Right(a.fileName, 3));
    if (ending == QLatin1String("dbf"))
        a.kind = OpenArgument::Kind::DataTable;
    else if (ending == QLatin1String("str"))
        a.kind = OpenArgument::Kind::CrossTabLayout;
    else if (ending == QLatin1String("dtr"))
        a.kind = OpenArgument::Kind::DetailLayout;
    else if (ending == QLatin1String("mdb"))
        a.kind = OpenArgument::Kind::Access;
    return a;
}

QString ResolveOpenPath(const QString& path) {
    if (path.isEmpty()) return path;
    QString p = os::NormalizePath(path);
    if (!p.startsWith(QLatin1Char('/'))) {
        const QString found = os::ResolvePathNoCase(QDir::current().absoluteFilePath(p));
        if (found.isEmpty() || !QFileInfo(found).isFile()) return path;
        p = found;
    }
    const QFileInfo info(p);
    if (info.isSymLink() && info.isFile()) return info.canonicalFilePath();
    return p == os::NormalizePath(path) ? path : p;
}

int FixedFormatNumber(const QString& element) {
    double n = 0;
    try {
        n = vb::Val(element);
    } catch (const vb::VbError&) {
        return 0;
    }
    return n == 1 || n == 2 || n == 3 ? int(n) : 0;
}

QString UnknownKindMessage(const QString& fileName) {
    return QStringLiteral("Can't open '") + fileName +
           QStringLiteral("': the path must name a data table (*.dbf), a layout table (*.str, *.dtr) "
                          "or an Access database (*.mdb).");
}

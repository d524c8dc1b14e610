#include "report/LayoutRules.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

QString VariableNumberFormat(int len, int dec) {
    QString format = dec > 0 ? QStringLiteral(".") + QString(dec, QLatin1Char('0')) : QString();
    int n = dec > 0 ? len - (dec + 1) : len;
    while (n > 0) {
        if (n < 4) {
            format.prepend(QString(n, QLatin1Char('#')));
            break;
        }
        format.prepend(QStringLiteral(",###"));
        n -= 3;
    }
    return format;
}

bool IsValidFieldName(const QString& name) {
    if (name.isEmpty() || name.size() > 128) return false;
    auto letter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
    };
    if (!letter(name[0])) return false;
    for (QChar c : name)
        if (!letter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return false;
    return true;
}

void CheckFieldName(const QString& name) {
    if (!IsValidFieldName(name))
        vb::Raise(vb::ClassErrorBase + 1,
                  QStringLiteral("The layout names an invalid field '") + name + QStringLiteral("'"));
}

void CheckColumnCaption(const QString& caption) {
    for (const QChar c : {QLatin1Char(';'), QLatin1Char('|')})
        if (caption.contains(c))
            vb::Raise(vb::ClassErrorBase + 2, QStringLiteral("Caption '") + caption +
                                                  QStringLiteral("' unfit for column \r\ncontaining invalid "
                                                                 "character (") +
                                                  c + QLatin1Char(')'));
}

bool IsCalculatedMeasure(const QString& layout, const QString& type, const QString& title) {
    return vb::Trim(layout).isEmpty() && vb::UCase(vb::Trim(type)) == QLatin1String("N") && !title.isEmpty();
}

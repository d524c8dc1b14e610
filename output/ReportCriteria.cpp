/*
 * Joins filter text and title, and flattens the result: ",A=1" with title "T" gives "A=1", a
 * carriage return and "T".
 */
#include "output/ReportCriteria.h"

QString GetReportCriteria(const QString& criteriaText, const QString& reportTitle) {
    QString text = criteriaText.mid(1);
    if (!criteriaText.isEmpty()) text += QLatin1Char('\r');
    return text + reportTitle;
}

QString CriteriaOnOneLine(const QString& criteria) {
    QString line = criteria;
    return line.replace(QLatin1Char('\r'), QStringLiteral("    "));
}

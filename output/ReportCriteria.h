#pragma once
// The report criteria text: the readable form of the value filters and the
// layout title, as the criteria command shows it and the previews print it.

#include <QString>

// criteriaText is gCriteriaText (its first character a separator, "" without a
// filter): the filter text from its second character, a carriage return when a
// filter is set, then the title.
QString GetReportCriteria(const QString& criteriaText, const QString& reportTitle);

// The criteria as a preview takes them, on one line: every carriage return
// becomes four blanks.
QString CriteriaOnOneLine(const QString& criteria);

#pragma once
// The page-field condition of the page queries (gCriteriaSql) and the same
// filters as report title text (gCriteriaText), from the value lists.

#include "platform/ado/AdoTypes.h"
#include "report/PublicModule.h"

#include <QString>

class ValueLists;

namespace designer {

struct FilterCriteria {
    QString sql;
    QString text;
};

// For every page field (Layout "P") whose value list holds a filter, in the
// order of the field array: " NAME in(v1,v2)" and " Caption in('v1','v2')",
// the fields joined by " AND"; both empty without such a field. In the
// condition a character value is a text literal in single quotes (a quote
// inside doubled), numbers, dates and logicals are the data layer's literals of
// the dialect, a MONTH or WEEKDAY name is its number and their "Others" every
// value outside 1 to 12 (1 to 7), a DURATION "Others" is 0, and an empty item
// (a null) is "NAME IS NULL". The text quotes every value as it is listed.
// Raises the error of a field name that may not stand in a statement.
FilterCriteria BuildFilterCriteria(const FieldArray& dimensions, const ValueLists& lists,
                                   ado::DbKind dialect);

} // namespace designer

#pragma once
// A small way to write a layout state in a test: dimensions with their value
// lists, and variables, as the frame leaves them after loading a layout.

#include "report/PublicModule.h"
#include "report/ValueList.h"

#include <QString>
#include <QStringList>

namespace enginetest {

struct DimSpec {
    QString name;
    QString desc;
    QString type = QStringLiteral("C");
    int len = 10;
    int dec = 0; // page key of a level-1 column dimension
    QString layout = QStringLiteral("R");
    int level = 1;
    QStringList items; // the values (list items 1..)
    bool filtered = false;
    bool showOthers = false;
    bool showTotal = false;
    QString tag;
    // A list that holds its only value as item 0, without caption.
    bool singleValue = false;
};

struct VarSpec {
    QString name;
    QString desc;
    int len = 10;
    int dec = 0;
    int level = 1;
    QString title;
    bool showTotal = false;
    int divisor = 0;
    QString layout; // number format; "" builds it from len and dec
};

// Shorthands for the common members.
DimSpec Dim(const QString& name, const QString& desc, const QString& type, int len, int dec = 0,
            const QString& layout = QStringLiteral("R"), int level = 1);
VarSpec Var(const QString& name, const QString& desc, int len, int dec, int level = 1,
            const QString& title = {});

// Fills the arrays and lists (replacing what they held).
void BuildLayout(const std::vector<DimSpec>& dims, const std::vector<VarSpec>& vars, FieldArray& dimensions,
                 FieldArray& variables, ValueLists& lists);

} // namespace enginetest

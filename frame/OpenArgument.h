#pragma once
// The open argument of a report: the command line's argument text or a path
// chosen in the open dialog. Double quotes are removed, the rest is split at
// every comma; element 0 is a path (with '/' or '\' separators) whose last
// three characters select the data source kind.

#include <QString>
#include <QStringList>

struct OpenArgument {
    enum class Kind { DataTable, CrossTabLayout, DetailLayout, Access, Unknown };

    QString text;         // the argument without its double quotes
    QStringList elements; // split at commas, element 0 first
    bool hasSeparator = false;
    QString folder;   // element 0 up to and including its last separator, as '/' ("" without one)
    QString fileName; // the rest of element 0
    Kind kind = Kind::Unknown;

    bool hasElement(int index) const { return index < elements.size(); }
    QString element(int index) const { return hasElement(index) ? elements[index] : QString(); }
};

OpenArgument ParseOpenArgument(const QString& argument);

// Element 0 as the open works on it: a relative path that names an existing
// file (matched without regard to case) is taken from the current folder, and
// a symbolic link is followed to the file it names. Anything else stays as it
// is, so that an argument that is no path at all is refused as before.
QString ResolveOpenPath(const QString& path);

// The fixed-format report that an element names, compared as a number (1, 2, 3); 0 for none.
int FixedFormatNumber(const QString& element);

// The message of an argument whose file is of no kind the program opens.
QString UnknownKindMessage(const QString& fileName);

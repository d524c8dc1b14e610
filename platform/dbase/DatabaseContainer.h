#pragma once
// A database container (.dbc with its .dct memo and .dcx index): the table of
// a database's objects (the database itself, its tables, their fields and
// indexes, relations, views). Read here, never written: opened shared and
// checked that it is a container, and asked for its name and its tables.

#include <QString>
#include <QStringList>

namespace dbase {

class DatabaseContainer {
public:
    // Opens and checks the container. Throws VbError 321 naming what is wrong
    // when the file is not a database container.
    static DatabaseContainer open(const QString& path);

    const QString& path() const { return m_path; }
    // The names of its tables, as it holds them (FoxPro writes them in small letters).
    const QStringList& tables() const { return m_tables; }
    bool hasTable(const QString& name) const; // without regard to case

private:
    QString m_path;
    QStringList m_tables;
};

} // namespace dbase

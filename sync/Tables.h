#pragma once
// The program-wide open tables, by their aliases. A table is opened shared,
// with a tag as its order when one is named; using an alias that is not open is
// error 13 "Alias 'X' is not found.", which the global error handler logs.

#include "platform/dbase/SharedTable.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace brevio {

// A path of the configuration or of the program ('\' or '/' between folders),
// resolved component by component without regard to case; "" when it does not exist.
QString ResolvePath(const QString& path);
// Joins a folder and a relative path given with '\' or '/'.
QString JoinPath(const QString& folder, const QString& relative);

// The records of a table that are not deleted, in file order or in the order of
// a tag (-1: file order); `visit` returns false to stop.
void ForEachRecord(dbase::SharedTable& table, int order,
                   const std::function<bool(std::uint32_t, const dbase::SharedTable::Record&)>& visit);

class Tables {
public:
    void setRetry(const dbase::LockRetry& retry) { m_retry = retry; }

    // OpenData: false (and nothing else done) when the file does not exist;
    // otherwise an alias of that name is closed and the file opened under it,
    // with `order` as its order when not empty.
    bool openData(const QString& file, const QString& alias, const QString& order,
                  dbase::SharedTable::Access access = dbase::SharedTable::Access::ReadOnly);
    bool isOpen(const QString& alias) const;
    dbase::SharedTable& use(const QString& alias);
    // The tag the alias is ordered by, -1 for none.
    int order(const QString& alias);
    void close(const QString& alias);
    void closeAll();
    // Lets other programs in: every table's locks released.
    void releaseAll();
    // True when another writer waits for a lock one of the tables holds.
    bool othersWaiting() const;

private:
    struct Open {
        std::unique_ptr<dbase::SharedTable> table;
        QString order;
    };
    std::map<QString, Open> m_open; // by upper-case alias
    dbase::LockRetry m_retry;
};

} // namespace brevio

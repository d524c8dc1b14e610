/*
 * Keeps the open tables in a map under upper-case aliases and walks through their records.
 * openData registers a table together with the name of its order tag; use then hands out a
 * reference that lasts until the alias is closed or opened again. order turns the stored name into
 * the index that ForEachRecord expects.
 */
#include "sync/Tables.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/VbError.h"

namespace brevio {

QString ResolvePath(const QString& path) {
    return os::ResolvePathNoCase(os::NormalizePath(path));
}

QString JoinPath(const QString& folder, const QString& relative) {
    QString rel = os::NormalizePath(relative);
    // Leading slashes are dropped so that exactly one stands at the joint: "/data" and
    // "\mst\PriceMst.dbf" give "/data/mst/PriceMst.dbf".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return os::WithTrailingSlash(os::NormalizePath(folder)) + rel;
}

void ForEachRecord(dbase::SharedTable& table, int order,
                   const std::function<bool(std::uint32_t, const dbase::SharedTable::Record&)>& visit) {
    // One record object serves the whole scan, so a visitor must copy what it wants to keep.
    dbase::SharedTable::Record record;
    if (order >= 0) {
        // A record that cannot be read is skipped here, whereas in file order below it ends the
        // scan.
        table.scanInOrder(order, false,
                          [&](std::uint32_t r) { return !table.read(r, record) || visit(r, record); });
        return;
    }
    // The count is taken once, so records appended during the scan are not visited.
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t r = 0; r < count && table.read(r, record); ++r)
        if (!record.isDeleted() && !visit(r, record)) return;
}

bool Tables::openData(const QString& file, const QString& alias, const QString& order,
                      dbase::SharedTable::Access access) {
    const QString path = ResolvePath(file);
    if (path.isEmpty() || !os::FileExists(path)) return false;
    close(alias);
    Open open;
    open.table = dbase::SharedTable::open(path, access, m_retry);
    open.order = order.trimmed();
    if (!open.order.isEmpty() && open.table->tagIndex(open.order) < 0)
        vb::Raise(1683, QStringLiteral("Index tag is not found: %1 of %2").arg(open.order, path),
                  QStringLiteral("OpenData"));
    // Registered only after the tag check, so a table without its named order never gets an alias.
    m_open[alias.toUpper()] = std::move(open);
    return true;
}

bool Tables::isOpen(const QString& alias) const {
    return m_open.count(alias.toUpper()) != 0;
}

dbase::SharedTable& Tables::use(const QString& alias) {
    auto it = m_open.find(alias.toUpper());
    if (it == m_open.end())
        vb::Raise(13, QStringLiteral("Alias '%1' is not found.").arg(alias.toUpper()),
                  QStringLiteral("Tables"));
    return *it->second.table;
}

int Tables::order(const QString& alias) {
    // use comes first because it raises an error for an unknown alias; the [] below would
    // otherwise insert an empty entry.
    dbase::SharedTable& t = use(alias);
    const QString& order = m_open[alias.toUpper()].order;
    return order.isEmpty() ? -1 : t.tagIndex(order);
}

void Tables::close(const QString& alias) {
    m_open.erase(alias.toUpper());
}

void Tables::closeAll() {
    m_open.clear();
}

void Tables::releaseAll() {
    for (auto& [alias, open] : m_open)
        open.table->release();
}

bool Tables::othersWaiting() const {
    for (const auto& [alias, open] : m_open)
        if (open.table->othersWaiting()) return true;
    return false;
}

} // namespace brevio

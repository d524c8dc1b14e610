#include "platform/ado/DbfVirtualTable.h"

#include "platform/ado/DbfCatalog.h"
#include "platform/ado/DbfFields.h"
#include "platform/ado/SqlFunctions.h"
#include "platform/ado/SqlText.h"
#include "platform/vb/Format.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <sqlite3.h>

namespace ado {

namespace {

using dbase::FieldType;

QByteArray variantToUtf8(const QVariant& v) {
    return v.toString().toUtf8();
}

void resultVariant(sqlite3_context* ctx, const QVariant& v, const DbfColumn& column) {
    if (v.isNull()) {
        if (column.type == FieldType::Memo) {
            sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        } else {
            sqlite3_result_null(ctx);
        }
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case QMetaType::Bool:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        return;
    case QMetaType::QDate: {
        const QByteArray text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob(ctx, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = variantToUtf8(v);
        sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// ---- the virtual table -------------------------------------------------------------

struct DbfVtab {
    sqlite3_vtab base{};
    DbfCatalog* catalog = nullptr;
    std::shared_ptr<DbfEntry> entry;
};

struct DbfCursor {
    sqlite3_vtab_cursor base{};
    DbfVtab* vt = nullptr;
    bool sequential = true;
    std::uint32_t rec = 0;
    std::uint32_t end = 0;
    std::vector<std::uint32_t> list;                  // the one record of a lookup by record number
    const std::vector<std::uint32_t>* active = &list; // the records walked: `list` or `ordered`
    size_t pos = 0;
    const char* row = nullptr;
    std::uint64_t generation = 0;
    // The last ordering made, kept for an inner loop of a join that filters again per outer row.
    QByteArray orderedPlan;
    std::uint64_t orderedGeneration = 0;
    std::vector<std::uint32_t> ordered;
};

int fail(sqlite3_vtab* vtab, DbfCatalog* catalog, const vb::VbError& error) {
    catalog->callbackError = error;
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", error.Description.toUtf8().constData());
    return SQLITE_ERROR;
}

const char* rowOf(DbfCursor* cur) {
    const DbfEntry& e = *cur->vt->entry;
    if (cur->row == nullptr || cur->generation != e.generation) {
        cur->row = e.table->recordData(cur->rec);
        cur->generation = e.generation;
    }
    return cur->row;
}

// One column of one record as an SQL value.
void columnValue(sqlite3_context* ctx, const DbfEntry& e, const DbfColumn& c, std::uint32_t rec,
                 const char* row, bool recordsStable) {
    if (c.viaValue) {
        resultVariant(ctx, e.table->value(rec, c.field), c);
        return;
    }
    FieldSql v;
    ReadFieldSql(e, c, row + c.offset, v);
    switch (v.kind) {
    case FieldSql::Kind::Int:
        sqlite3_result_int64(ctx, v.i);
        return;
    case FieldSql::Kind::Real:
        sqlite3_result_double(ctx, v.d);
        return;
    case FieldSql::Kind::Text:
        // Text that lies in the record needs no copy while the records stay put.
        sqlite3_result_text(ctx, v.text.data(), static_cast<int>(v.text.size()),
                            recordsStable && v.text.data() == row + c.offset ? SQLITE_STATIC
                                                                             : SQLITE_TRANSIENT);
        return;
    case FieldSql::Kind::Null:
        sqlite3_result_null(ctx);
        return;
    }
}

// ---- ordering by plain columns ------------------------------------------------------

struct OrderKey {
    int column;
    bool desc;
};

// One distinct key of an ordering: its bytes in the arena, its first record
// and how many records have it.
struct KeyGroup {
    std::uint64_t hash;
    std::uint32_t offset, length, first, count;
};

// Doubles an open-addressing table of entry numbers + 1 (0: empty) that holds
// `count` entries, whose hashes `hashOf` gives.
template <typename HashOf>
void growBuckets(std::vector<std::uint32_t>& buckets, size_t count, HashOf hashOf) {
    std::vector<std::uint32_t> grown(buckets.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        size_t t = hashOf(i) & mask;
        while (grown[t] != 0)
            t = (t + 1) & mask;
        grown[t] = i + 1;
    }
    buckets.swap(grown);
}

// The bytes one column takes in a key of AppendKeyPart.
size_t keyPartLength(const DbfColumn& c, const char* p) {
    switch (c.type) {
    case FieldType::Character: {
        std::uint16_t length;
        std::memcpy(&length, p, 2);
        return 2 + size_t(length);
    }
    case FieldType::Date:
        return *p == '\0' ? 1 : 9;
    case FieldType::Logical:
        return 1;
    default:
        return 8;
    }
}

// The groups in key order, equal keys by their first record. Each column's
// distinct values are ranked once, and the groups sorted on their ranks packed
// into one number, so that a million groups are not compared part by part;
// when the ranks take more bits than that number has, part by part after all.
std::vector<std::uint32_t> sortedGroups(const DbfEntry& e, const std::vector<OrderKey>& keys,
                                        const std::string& arena, const std::vector<KeyGroup>& groups) {
    const size_t n = groups.size();
    using Packed = unsigned __int128;
    struct Ranked {
        Packed ranks;
        std::uint32_t first, group;
    };
    std::vector<Ranked> ranked(n);
    std::vector<const char*> part(n);
    for (size_t g = 0; g < n; ++g) {
        ranked[g] = {0, groups[g].first, static_cast<std::uint32_t>(g)};
        part[g] = arena.data() + groups[g].offset;
    }
    int bits = 0;
    std::vector<std::uint32_t> valueOf(n);
    for (const OrderKey& k : keys) {
        const DbfColumn& c = e.columns[static_cast<size_t>(k.column)];
        // The column's distinct values, by their bytes.
        struct Value {
            std::uint64_t hash;
            const char* bytes;
            std::uint32_t length;
        };
        std::vector<Value> values;
        std::vector<std::uint32_t> buckets(1024, 0); // value index + 1
        for (size_t g = 0; g < n; ++g) {
            const char* p = part[g];
            const auto length = static_cast<std::uint32_t>(keyPartLength(c, p));
            const std::uint64_t h = HashBytes(p, length);
            const size_t mask = buckets.size() - 1;
            size_t s = h & mask;
            while (buckets[s] != 0) {
                const Value& v = values[buckets[s] - 1];
                if (v.hash == h && v.length == length && std::memcmp(v.bytes, p, length) == 0) break;
                s = (s + 1) & mask;
            }
            if (buckets[s] == 0) {
                values.push_back({h, p, length});
                buckets[s] = static_cast<std::uint32_t>(values.size());
                valueOf[g] = buckets[s] - 1;
                if (values.size() * 2 > buckets.size())
                    growBuckets(buckets, values.size(), [&](std::uint32_t v) { return values[v].hash; });
            } else {
                valueOf[g] = buckets[s] - 1;
            }
            part[g] = p + length;
        }
        // Their ranks in the column's order; values that compare equal share one.
        const auto compare = [&](std::uint32_t x, std::uint32_t y) {
            const char* a = values[x].bytes;
            const char* b = values[y].bytes;
            return CompareKeyPart(c, a, b);
        };
        std::vector<std::uint32_t> order(values.size());
        for (std::uint32_t v = 0; v < order.size(); ++v)
            order[v] = v;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t x, std::uint32_t y) { return compare(x, y) < 0; });
        std::vector<std::uint32_t> rank(values.size());
        std::uint32_t top = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && compare(order[i - 1], order[i]) != 0) ++top;
            rank[order[i]] = top;
        }
        int width = 0;
        while (width < 32 && (std::uint64_t(1) << width) <= top)
            ++width;
        bits += width;
        if (bits > 128) {
            std::vector<std::uint32_t> sorted(n);
            for (std::uint32_t g = 0; g < n; ++g)
                sorted[g] = g;
            std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t x, std::uint32_t y) {
                const char* a = arena.data() + groups[x].offset;
                const char* b = arena.data() + groups[y].offset;
                for (const OrderKey& key : keys) {
                    const int r = CompareKeyPart(e.columns[static_cast<size_t>(key.column)], a, b);
                    if (r != 0) return key.desc ? r > 0 : r < 0;
                }
                return groups[x].first < groups[y].first;
            });
            return sorted;
        }
        if (width == 0) continue;
        for (size_t g = 0; g < n; ++g) {
            const std::uint32_t r = rank[valueOf[g]];
            ranked[g].ranks = (ranked[g].ranks << width) | (k.desc ? top - r : r);
        }
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) {
        return x.ranks != y.ranks ? x.ranks < y.ranks : x.first < y.first;
    });
    std::vector<std::uint32_t> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = ranked[i].group;
    return sorted;
}

// The records in key order (equal keys in record order); with `onePerKey`,
// only the first record of each key.
std::vector<std::uint32_t> orderedRecords(const DbfEntry& e, const std::vector<OrderKey>& keys,
                                          bool onePerKey) {
    using Group = KeyGroup;
    const std::uint32_t count = e.table->recordCount();
    std::vector<Group> groups;
    std::string arena;
    std::vector<std::uint32_t> buckets(1024, 0); // group index + 1
    std::vector<std::uint32_t> recs, gids;
    if (!onePerKey) {
        recs.reserve(count);
        gids.reserve(count);
    }
    std::string key;
    for (std::uint32_t rec = 0; rec < count; ++rec) {
        const char* row = e.table->recordData(rec);
        if (row[0] == '*') continue;
        key.clear();
        for (const OrderKey& k : keys)
            AppendKeyPart(key, e, e.columns[k.column], row + e.columns[k.column].offset);
        const std::uint64_t h = HashBytes(key.data(), key.size());
        const size_t mask = buckets.size() - 1;
        size_t s = h & mask;
        std::uint32_t gid = 0;
        while (true) {
            const std::uint32_t slot = buckets[s];
            if (slot == 0) {
                gid = static_cast<std::uint32_t>(groups.size());
                groups.push_back({h, static_cast<std::uint32_t>(arena.size()),
                                  static_cast<std::uint32_t>(key.size()), rec, 0});
                arena += key;
                buckets[s] = gid + 1;
                if (groups.size() * 2 > buckets.size())
                    growBuckets(buckets, groups.size(), [&](std::uint32_t g) { return groups[g].hash; });
                break;
            }
            const Group& g = groups[slot - 1];
            if (g.hash == h && g.length == key.size() &&
                std::memcmp(arena.data() + g.offset, key.data(), key.size()) == 0) {
                gid = slot - 1;
                break;
            }
            s = (s + 1) & mask;
        }
        ++groups[gid].count;
        if (!onePerKey) {
            recs.push_back(rec);
            gids.push_back(gid);
        }
    }
    const std::vector<std::uint32_t> sorted = sortedGroups(e, keys, arena, groups);
    std::vector<std::uint32_t> out;
    if (onePerKey) {
        out.reserve(sorted.size());
        for (std::uint32_t g : sorted)
            out.push_back(groups[g].first);
        return out;
    }
    // Counting sort of the records by the rank of their group.
    std::vector<std::uint32_t> start(groups.size());
    std::uint32_t next = 0;
    for (std::uint32_t g : sorted) {
        start[g] = next;
        next += groups[g].count;
    }
    out.resize(recs.size());
    for (size_t i = 0; i < recs.size(); ++i)
        out[start[gids[i]]++] = recs[i];
    return out;
}

// ---- writing ---------------------------------------------------------------------

QVariant fieldValueFor(const DbfEntry& e, const DbfColumn& c, sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) return {};
    const QString fieldName = e.table->field(c.field).name;
    const auto text = [&] {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(p, sqlite3_value_bytes(v));
    };
    const auto mismatch = [&]() -> QVariant {
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("Data type mismatch: the value '%1' does not fit the "
                                         "field %2 of %3.")
                              .arg(text(), fieldName, e.name));
    };
    switch (c.type) {
    case FieldType::Character:
    case FieldType::Varchar:
    case FieldType::Memo:
        if (type == SQLITE_INTEGER) return vb::CStr(static_cast<double>(sqlite3_value_int64(v)));
        if (type == SQLITE_FLOAT) return vb::CStr(sqlite3_value_double(v));
        if (type == SQLITE_BLOB && c.type == FieldType::Memo)
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        return text();
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Currency:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_value_double(v);
        if (type == SQLITE_TEXT) {
            double d = 0;
            if (text().trimmed().isEmpty()) return 0.0;
            if (vb::TryParseNumber(text(), d)) return d;
        }
        return mismatch();
    case FieldType::Integer:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(v);
            if (d < -2147483648.0 || d > 2147483647.0) return mismatch();
            return static_cast<int>(sqlite3_value_int64(v));
        }
        return mismatch();
    case FieldType::Logical:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_value_double(v) != 0;
        if (type == SQLITE_TEXT) {
            const QString t = text().trimmed().toUpper().remove(QLatin1Char('.'));
            if (t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("TRUE") ||
                t == QLatin1String("1"))
                return true;
            if (t.isEmpty() || t == QLatin1String("F") || t == QLatin1String("N") ||
                t == QLatin1String("FALSE") || t == QLatin1String("0"))
                return false;
        }
        return mismatch();
    case FieldType::Date: {
        if (type != SQLITE_TEXT) return mismatch();
        const QString t = text().trimmed();
        if (t.isEmpty()) return {};
        QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("MM/dd/yyyy"));
        if (!d.isValid()) return mismatch();
        return d;
    }
    case FieldType::DateTime: {
        if (type != SQLITE_TEXT) return mismatch();
        const QString t = text().trimmed();
        if (t.isEmpty()) return {};
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!dt.isValid()) return mismatch();
        return dt;
    }
    default:
        if (type == SQLITE_BLOB)
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        return text().toUtf8();
    }
}

void requireWritable(const DbfEntry& e) {
    if (!e.writable)
        throw vb::VbError(err::ProviderError,
                          QStringLiteral("The table %1 is read-only: it cannot be changed.").arg(e.name));
}

// ---- module callbacks ---------------------------------------------------------------

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** errOut) {
    auto* catalog = static_cast<DbfCatalog*>(aux);
    DbfEntry* raw = argc > 3 ? catalog->entry(std::atoi(argv[3])) : nullptr;
    if (raw == nullptr) {
        *errOut = sqlite3_mprintf("no such dBase table");
        return SQLITE_ERROR;
    }
    QString schema = QStringLiteral("CREATE TABLE x(");
    for (size_t i = 0; i < raw->columns.size(); ++i) {
        const DbfColumn& c = raw->columns[i];
        if (i) schema += QLatin1Char(',');
        schema += SqliteName(raw->resolved.columns[i].name) + QLatin1Char(' ') + DeclaredType(*raw, c);
        const bool text = c.type == FieldType::Character || c.type == FieldType::Varchar ||
                          (c.type == FieldType::Memo && !raw->table->field(c.field).binary);
        if (text) schema += QStringLiteral(" COLLATE ") + raw->collation;
    }
    schema += QLatin1Char(')');
    const int rc = sqlite3_declare_vtab(db, schema.toUtf8().constData());
    if (rc != SQLITE_OK) {
        *errOut = sqlite3_mprintf("%s: %s", raw->name.toUtf8().constData(), sqlite3_errmsg(db));
        return rc;
    }
    auto* vt = new DbfVtab;
    vt->catalog = catalog;
    vt->entry = catalog->sharedEntry(raw->id);
    *out = &vt->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab) {
    delete reinterpret_cast<DbfVtab*>(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* vt = reinterpret_cast<DbfVtab*>(vtab);
    const DbfEntry& e = *vt->entry;
    const double records = std::max<double>(1.0, e.table->recordCount());
    bool rowidConstraint = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != -1) continue;
        rowidConstraint = true;
        if (c.usable && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedCost = records;
    info->estimatedRows = static_cast<sqlite3_int64>(records);
    if (info->nOrderBy <= 0) return SQLITE_OK;
    std::uint64_t orderColumns = 0;
    for (int i = 0; i < info->nOrderBy; ++i) {
        const int column = info->aOrderBy[i].iColumn;
        if (column < 0 || column >= static_cast<int>(e.columns.size()) || !e.columns[column].orderable)
            return SQLITE_OK;
        if (column < 63) orderColumns |= 1ull << column;
    }
    const int distinct = sqlite3_vtab_distinct(info);
    // Rows that agree on every column the statement reads cannot be told apart:
    // of those, a plain DISTINCT needs one.
    const bool onePerKey = vt->catalog->distinctHint && (distinct == 2 || distinct == 3) &&
                           !rowidConstraint && (info->colUsed & ~orderColumns) == 0;
    QByteArray plan;
    for (int i = 0; i < info->nOrderBy; ++i) {
        if (i) plan += ',';
        plan += QByteArray::number(info->aOrderBy[i].iColumn);
        plan += info->aOrderBy[i].desc ? 'd' : 'a';
    }
    info->idxStr = sqlite3_mprintf("%s", plan.constData());
    info->needToFreeIdxStr = 1;
    info->idxNum = 2 | (onePerKey ? 4 : 0);
    info->orderByConsumed = 1;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* cur = new DbfCursor;
    cur->vt = reinterpret_cast<DbfVtab*>(vtab);
    *out = &cur->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<DbfCursor*>(cursor);
    return SQLITE_OK;
}

void seekLive(DbfCursor* cur) {
    const DbfEntry& e = *cur->vt->entry;
    while (cur->rec < cur->end) {
        cur->row = e.table->recordData(cur->rec);
        cur->generation = e.generation;
        if (cur->row[0] != '*') return;
        ++cur->rec;
    }
    cur->row = nullptr;
}

int xFilter(sqlite3_vtab_cursor* cursor, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* cur = reinterpret_cast<DbfCursor*>(cursor);
    DbfEntry& e = *cur->vt->entry;
    try {
        cur->list.clear();
        cur->active = &cur->list;
        cur->pos = 0;
        cur->row = nullptr;
        if (idxNum & 1) {
            cur->sequential = false;
            const sqlite3_int64 rec = argc > 0 ? sqlite3_value_int64(argv[0]) : -1;
            if (argc > 0 && sqlite3_value_type(argv[0]) != SQLITE_NULL && rec >= 0 &&
                rec < static_cast<sqlite3_int64>(e.table->recordCount()) &&
                !e.table->isDeleted(static_cast<std::uint32_t>(rec)))
                cur->list.push_back(static_cast<std::uint32_t>(rec));
        } else if (idxNum & 2) {
            cur->sequential = false;
            const QByteArray plan = QByteArray::number(idxNum) + ':' + QByteArray(idxStr);
            if (plan != cur->orderedPlan || cur->orderedGeneration != e.generation || cur->ordered.empty()) {
                std::vector<OrderKey> keys;
                for (const QByteArray& part : QByteArray(idxStr).split(',')) {
                    if (part.size() < 2) continue;
                    keys.push_back({part.left(part.size() - 1).toInt(), part.endsWith('d')});
                }
                cur->ordered = orderedRecords(e, keys, (idxNum & 4) != 0);
                cur->orderedPlan = plan;
                cur->orderedGeneration = e.generation;
            }
            cur->active = &cur->ordered;
        } else {
            cur->sequential = true;
            cur->rec = 0;
            cur->end = e.table->recordCount();
            seekLive(cur);
            return SQLITE_OK;
        }
        if (!cur->active->empty()) cur->rec = (*cur->active)[0];
        return SQLITE_OK;
    } catch (const vb::VbError& error) {
        return fail(cursor->pVtab, cur->vt->catalog, error);
    } catch (const std::exception& ex) {
        return fail(cursor->pVtab, cur->vt->catalog,
                    vb::VbError(err::ProviderError, QString::fromUtf8(ex.what())));
    }
}

int xNext(sqlite3_vtab_cursor* cursor) {
    auto* cur = reinterpret_cast<DbfCursor*>(cursor);
    if (cur->sequential) {
        ++cur->rec;
        seekLive(cur);
    } else {
        ++cur->pos;
        cur->row = nullptr;
        if (cur->pos < cur->active->size()) cur->rec = (*cur->active)[cur->pos];
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cursor) {
    auto* cur = reinterpret_cast<DbfCursor*>(cursor);
    return cur->sequential ? cur->rec >= cur->end : cur->pos >= cur->active->size();
}

int xColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int column) {
    auto* cur = reinterpret_cast<DbfCursor*>(cursor);
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK; // an UPDATE that leaves this column alone
    const DbfEntry& e = *cur->vt->entry;
    try {
        columnValue(ctx, e, e.columns[static_cast<size_t>(column)], cur->rec, rowOf(cur),
                    cur->vt->catalog->recordsStable);
        return SQLITE_OK;
    } catch (const vb::VbError& error) {
        return fail(cursor->pVtab, cur->vt->catalog, error);
    } catch (const std::exception& ex) {
        return fail(cursor->pVtab, cur->vt->catalog,
                    vb::VbError(err::ProviderError, QString::fromUtf8(ex.what())));
    }
}

int xRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = reinterpret_cast<DbfCursor*>(cursor)->rec;
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    auto* vt = reinterpret_cast<DbfVtab*>(vtab);
    DbfEntry& e = *vt->entry;
    try {
        requireWritable(e);
        const auto recordOf = [&](sqlite3_value* v) {
            const sqlite3_int64 rec = sqlite3_value_int64(v);
            if (rec < 0 || rec >= static_cast<sqlite3_int64>(e.table->recordCount()))
                throw vb::VbError(err::ProviderError,
                                  QStringLiteral("Record %1 is out of range in %2.").arg(rec).arg(e.name));
            return static_cast<std::uint32_t>(rec);
        };
        if (argc == 1) {
            e.table->setDeleted(recordOf(argv[0]), true);
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            std::vector<QVariant> values(static_cast<size_t>(e.table->fieldCount()));
            for (size_t i = 0; i < e.columns.size(); ++i)
                values[static_cast<size_t>(e.columns[i].field)] = fieldValueFor(e, e.columns[i], argv[2 + i]);
            *rowid = e.table->appendRecord(values);
        } else {
            const std::uint32_t rec = recordOf(argv[0]);
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw vb::VbError(
                    err::ProviderError,
                    QStringLiteral("The record number of a row of %1 cannot be changed.").arg(e.name));
            for (size_t i = 0; i < e.columns.size(); ++i) {
                sqlite3_value* v = argv[2 + i];
                if (sqlite3_value_nochange(v)) continue;
                e.table->setValue(rec, e.columns[i].field, fieldValueFor(e, e.columns[i], v));
            }
        }
        ++e.generation;
        e.written = true;
        e.unsynced = true;
        return SQLITE_OK;
    } catch (const vb::VbError& error) {
        ++e.generation;
        return fail(vtab, vt->catalog, error);
    } catch (const std::exception& ex) {
        ++e.generation;
        return fail(vtab, vt->catalog, vb::VbError(err::ProviderError, QString::fromUtf8(ex.what())));
    }
}

int xBegin(sqlite3_vtab*) {
    return SQLITE_OK;
}

int xCommit(sqlite3_vtab*) {
    return SQLITE_OK;
}
// Writes go to the file as they happen; there is nothing to take back.
int xRollback(sqlite3_vtab*) {
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 2;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    return m;
}

} // namespace

const sqlite3_module& DbfModule() {
    static const sqlite3_module module = makeModule();
    return module;
}

} // namespace ado

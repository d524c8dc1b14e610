#include "platform/ado/GroupedScan.h"

#include "platform/ado/DbfCatalog.h"
#include "platform/ado/DbfFields.h"
#include "platform/ado/SqlDialect.h"
#include "platform/ado/SqlFunctions.h"
#include "platform/dbase/CodePage.h"
#include "platform/vb/Format.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <sqlite3.h>
#include <string>
#include <thread>

namespace ado {

// ---- recognising the statement -----------------------------------------------------

namespace {

using Kind = SqlToken::Kind;

class Parser {
public:
    explicit Parser(std::vector<SqlToken> tokens) : t(std::move(tokens)) {}

    std::optional<GroupedSelect> run() {
        GroupedSelect plan;
        if (!word("SELECT")) return {};
        plan.distinct = word("DISTINCT");
        do {
            GroupedSelect::Item item;
            if (!parseItem(item)) return {};
            plan.items.push_back(std::move(item));
        } while (op(","));
        if (!word("FROM") || !at(Kind::Table)) return {};
        plan.table = t[pos++].value;
        if (word("WHERE")) {
            do {
                if (!parseTerm(plan)) return {};
            } while (word("AND"));
        }
        std::vector<int> groupBy, orderBy;
        if (word("GROUP") && (!word("BY") || !ordinals(groupBy, plan.items.size()))) return {};
        if (word("ORDER") && (!word("BY") || !ordinals(orderBy, plan.items.size()))) return {};
        op(";");
        if (pos != t.size()) return {};
        if (!plan.distinct && groupBy.empty()) {
            // Rows in an order: plain columns only, ordered by some of them.
            if (orderBy.empty()) return {};
            for (const auto& item : plan.items)
                if (item.kind != GroupedSelect::ItemKind::Column) return {};
            plan.rows = true;
            plan.keys = orderBy;
            return plan;
        }
        if (!orderBy.empty() && orderBy != (plan.distinct ? allItems(plan) : groupBy)) return {};
        if (plan.distinct) {
            if (!groupBy.empty()) return {};
            for (const auto& item : plan.items)
                if (item.kind != GroupedSelect::ItemKind::Column) return {};
            plan.keys = allItems(plan);
            return plan;
        }
        if (groupBy.empty()) return {};
        // Every item that is neither a sum nor a constant is grouped by, and only those.
        std::vector<bool> grouped(plan.items.size(), false);
        for (int k : groupBy)
            grouped[static_cast<size_t>(k)] = true;
        for (size_t i = 0; i < plan.items.size(); ++i) {
            const auto kind = plan.items[i].kind;
            const bool key =
                kind == GroupedSelect::ItemKind::Column || kind == GroupedSelect::ItemKind::Choice;
            if (key != grouped[i]) return {};
        }
        plan.keys = groupBy;
        return plan;
    }

private:
    static std::vector<int> allItems(const GroupedSelect& plan) {
        std::vector<int> all(plan.items.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }

    bool at(Kind kind) const { return pos < t.size() && t[pos].kind == kind; }
    bool atWord(const char* w) const { return at(Kind::Word) && t[pos].value == QLatin1String(w); }
    bool atOp(const char* o) const { return at(Kind::Op) && t[pos].text == QLatin1String(o); }
    bool word(const char* w) {
        if (!atWord(w)) return false;
        ++pos;
        return true;
    }
    bool op(const char* o) {
        if (!atOp(o)) return false;
        ++pos;
        return true;
    }
    bool isCall() const {
        return pos + 1 < t.size() && t[pos + 1].kind == Kind::Op && t[pos + 1].text == QLatin1String("(");
    }

    // A column as a bare name: not a call, not a keyword SQLite would read otherwise.
    bool column(QString& name) {
        if (!at(Kind::Word) || isCall()) return false;
        const QByteArray utf8 = t[pos].text.toUtf8();
        if (sqlite3_keyword_check(utf8.constData(), static_cast<int>(utf8.size())) != 0) return false;
        name = t[pos++].text;
        return true;
    }

    bool alias(QString& name) {
        if (!word("AS")) return false;
        if (at(Kind::Word)) {
            name = t[pos++].text;
        } else if (at(Kind::Text) || at(Kind::Name)) {
            name = t[pos++].value;
        } else {
            return false;
        }
        return !name.isEmpty();
    }

    bool literal(GroupedSelect::Literal& lit) {
        if (at(Kind::Text)) {
            lit.kind = GroupedSelect::Literal::Kind::Text;
            lit.text = t[pos++].value.toUtf8();
            return true;
        }
        bool negative = false;
        const size_t start = pos;
        if (atOp("-") || atOp("+")) negative = t[pos++].text == QLatin1String("-");
        if (!at(Kind::Number)) {
            pos = start;
            return false;
        }
        const QByteArray text = t[pos++].text.toLatin1();
        const char* b = text.constData();
        const char* e = b + text.size();
        const bool whole = std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; });
        if (whole) {
            std::int64_t v = 0;
            const auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e) return false; // too large for an integer
            lit.kind = GroupedSelect::Literal::Kind::Int;
            lit.i = negative ? -v : v;
        } else {
            double v = 0;
            const auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e) return false;
            lit.kind = GroupedSelect::Literal::Kind::Real;
            lit.d = negative ? -v : v;
        }
        return true;
    }

    bool literals(std::vector<GroupedSelect::Literal>& out) {
        do {
            GroupedSelect::Literal lit;
            if (!literal(lit)) return false;
            out.push_back(std::move(lit));
        } while (op(","));
        return true;
    }

    // INLIST(ALLTRIM(column), ...) or INLIST(column, ...), from INLIST on.
    bool inList(GroupedSelect::Match& m) {
        if (!word("INLIST") || !op("(")) return false;
        if (word("ALLTRIM")) {
            m.trimmed = true;
            if (!op("(") || !column(m.column) || !op(")")) return false;
        } else if (!column(m.column)) {
            return false;
        }
        return op(",") && literals(m.items) && op(")");
    }

    bool parseTerm(GroupedSelect& plan) {
        if (at(Kind::Number)) {
            // 1=1, which opens every page statement's conditions
            GroupedSelect::Literal a, b;
            if (!literal(a) || !op("=") || !literal(b)) return false;
            return a.kind == GroupedSelect::Literal::Kind::Int && b.kind == a.kind && a.i == b.i;
        }
        GroupedSelect::Match m;
        if (atWord("INLIST")) {
            if (!inList(m)) return false;
        } else if (!column(m.column) || !word("IN") || !op("(") || !literals(m.items) || !op(")")) {
            return false;
        }
        plan.filters.push_back(std::move(m));
        return true;
    }

    bool parseItem(GroupedSelect::Item& item) {
        using IK = GroupedSelect::ItemKind;
        if (atWord("IIF") && isCall()) {
            item.kind = IK::Choice;
            pos += 2;
            return inList(item.condition) && op(",") && column(item.column) && op(",") &&
                   literal(item.literal) && op(")") && alias(item.alias);
        }
        if (atWord("ROUND") && isCall()) {
            item.kind = IK::Sum;
            pos += 2;
            GroupedSelect::Literal digits;
            if (!word("SUM") || !op("(") || !column(item.column) || !op(")") || !op(",") ||
                !literal(digits) || digits.kind != GroupedSelect::Literal::Kind::Int || !op(")"))
                return false;
            if (digits.i < -15 || digits.i > 15) return false; // fox_round's own reading of the rest
            item.digits = static_cast<int>(digits.i);
            return alias(item.alias);
        }
        if (at(Kind::Number)) {
            item.kind = IK::Constant;
            return literal(item.literal) && alias(item.alias);
        }
        item.kind = IK::Column;
        if (!column(item.column)) return false;
        if (atWord("AS")) return alias(item.alias);
        return true;
    }

    bool ordinals(std::vector<int>& out, size_t items) {
        do {
            if (!at(Kind::Number)) return false;
            bool ok = false;
            const int n = t[pos++].text.toInt(&ok);
            if (!ok || n < 1 || n > static_cast<int>(items)) return false;
            if (std::find(out.begin(), out.end(), n - 1) != out.end()) return false;
            out.push_back(n - 1);
            word("ASC");
        } while (op(","));
        return true;
    }

    std::vector<SqlToken> t;
    size_t pos = 0;
};

} // namespace

std::optional<GroupedSelect> RecognizeGroupedSelect(const QString& sql) {
    try {
        return Parser(TokenizeSql(sql, DbKind::FoxPro)).run();
    } catch (const vb::VbError&) {
        return {}; // SQLite's path reports what is wrong with it
    }
}

// ---- the pass ---------------------------------------------------------------------

namespace {

using dbase::FieldType;
using SqlKind = FieldSql::Kind;

// Runs work(p) for the parts 0 .. n - 1, part 0 on this thread and each other
// on a thread of its own; rethrows the first failure once all have ended.
template <typename Work> void RunParts(std::uint32_t n, Work work) {
    if (n <= 1) {
        if (n == 1) work(0u);
        return;
    }
    std::vector<std::exception_ptr> failures(n);
    std::vector<std::thread> threads;
    for (std::uint32_t p = 1; p < n; ++p)
        threads.emplace_back([&, p] {
            try {
                work(p);
            } catch (...) {
                failures[p] = std::current_exception();
            }
        });
    try {
        work(0u);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The parts of `count` records that `partRecords` (at least) and the cores give.
std::uint32_t PartCount(std::uint32_t count, std::uint32_t partRecords) {
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    return std::clamp<std::uint32_t>(count / partRecords, 1, cores);
}

bool isNumberType(FieldType type) {
    return type == FieldType::Numeric || type == FieldType::Float || type == FieldType::Integer ||
           type == FieldType::Double || type == FieldType::Currency;
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// A value of the result: a number, or text in the pass's arena.
struct Value {
    SqlKind kind = SqlKind::Null;
    std::int64_t i = 0;
    double d = 0;
    std::uint32_t offset = 0, length = 0;
};

class Pass {
public:
    Pass(const DbfEntry& e, const GroupedSelect& plan, std::uint32_t partRecords)
        : e(e), plan(plan), codePage(e.table->codePage()), partRecords(partRecords) {}

    std::unique_ptr<ResultStore> run() {
        if (!prepare()) return nullptr;
        if (plan.rows) return rows();
        if (!scan()) return nullptr;
        std::vector<std::uint32_t> order;
        if (!ordered(order)) return nullptr;
        return result(order);
    }

private:
    struct Condition {
        int column;
        bool trimmed;
        bool text;
        const std::vector<GroupedSelect::Literal>* items;
    };
    struct Key {
        int item;        // in plan.items
        int column;      // Column: the column; Choice: the value where the condition holds
        int condition;   // Choice: in `conditions`; -1 for a column
        Value otherwise; // Choice: the literal
    };
    struct Sum {
        int column;
        int digits;
    };
    struct Acc {
        double real = 0;
        std::int64_t whole = 0;
        bool approx = false, overflow = false;
    };
    struct Group {
        std::uint64_t hash;
        std::uint32_t identity, identityLength; // in m_identities
        std::uint32_t values;                   // the first of its keys' values in m_values
    };

    int columnOf(const QString& name) const {
        if (!isAscii(name)) return -1; // SQLite matches names without regard to ASCII case only
        for (size_t i = 0; i < e.resolved.columns.size(); ++i) {
            if (e.resolved.columns[i].name.compare(name, Qt::CaseInsensitive) != 0) continue;
            return e.columns[i].orderable ? static_cast<int>(i) : -1;
        }
        return -1;
    }

    static bool allText(const std::vector<GroupedSelect::Literal>& items) {
        return std::all_of(items.begin(), items.end(),
                           [](const auto& l) { return l.kind == GroupedSelect::Literal::Kind::Text; });
    }
    static bool noText(const std::vector<GroupedSelect::Literal>& items) {
        return std::none_of(items.begin(), items.end(),
                            [](const auto& l) { return l.kind == GroupedSelect::Literal::Kind::Text; });
    }

    // A match whose comparisons the pass makes as SQLite does: text with text in
    // the table's collation, numbers with numbers.
    int conditionOf(const GroupedSelect::Match& m) {
        const int col = columnOf(m.column);
        if (col < 0) return -1;
        const FieldType type = e.columns[static_cast<size_t>(col)].type;
        bool text = false;
        if (type == FieldType::Character && allText(m.items)) {
            text = true;
        } else if (m.trimmed || !isNumberType(type) || !noText(m.items)) {
            return -1;
        }
        conditions.push_back({col, m.trimmed, text, &m.items});
        rawColumn(col);
        return static_cast<int>(conditions.size()) - 1;
    }

    void rawColumn(int col) {
        if (std::find(raw.begin(), raw.end(), col) == raw.end()) raw.push_back(col);
    }

    Value literalValue(const GroupedSelect::Literal& lit) {
        Value v;
        switch (lit.kind) {
        case GroupedSelect::Literal::Kind::Int:
            v.kind = SqlKind::Int;
            v.i = lit.i;
            break;
        case GroupedSelect::Literal::Kind::Real:
            v.kind = SqlKind::Real;
            v.d = lit.d;
            break;
        case GroupedSelect::Literal::Kind::Text:
            v.kind = SqlKind::Text;
            v.offset = static_cast<std::uint32_t>(m_text.size());
            v.length = static_cast<std::uint32_t>(lit.text.size());
            m_text.append(lit.text.constData(), static_cast<size_t>(lit.text.size()));
            break;
        }
        return v;
    }

    bool prepare() {
        plainKeys = true;
        for (int k : plan.keys) {
            const GroupedSelect::Item& item = plan.items[static_cast<size_t>(k)];
            Key key{k, columnOf(item.column), -1, {}};
            if (key.column < 0) return false;
            rawColumn(key.column);
            if (item.kind == GroupedSelect::ItemKind::Choice) {
                plainKeys = false;
                key.condition = conditionOf(item.condition);
                if (key.condition < 0) return false;
                key.otherwise = literalValue(item.literal);
            }
            keys.push_back(key);
        }
        for (const GroupedSelect::Match& m : plan.filters) {
            const int c = conditionOf(m);
            if (c < 0) return false;
            filters.push_back(c);
        }
        for (const GroupedSelect::Item& item : plan.items) {
            if (item.kind != GroupedSelect::ItemKind::Sum) continue;
            const int col = columnOf(item.column);
            if (col < 0 || !isNumberType(e.columns[static_cast<size_t>(col)].type)) return false;
            sums.push_back({col, item.digits});
        }
        for (int col : raw)
            rawLength += static_cast<size_t>(e.columns[static_cast<size_t>(col)].length);
        return true;
    }

    bool holds(const Condition& c, const char* row) {
        const DbfColumn& col = e.columns[static_cast<size_t>(c.column)];
        ReadFieldSql(e, col, row + col.offset, m_field);
        if (c.text) {
            QByteArrayView text = m_field.text;
            if (c.trimmed) {
                while (!text.isEmpty() && text.front() == ' ')
                    text = text.sliced(1);
                while (!text.isEmpty() && text.back() == ' ')
                    text.chop(1);
            }
            for (const auto& item : *c.items)
                if (CompareMachineText(codePage, text, QByteArrayView(item.text)) == 0) return true;
            return false;
        }
        for (const auto& item : *c.items) {
            const bool intItem = item.kind == GroupedSelect::Literal::Kind::Int;
            if (m_field.kind == SqlKind::Int && intItem) {
                if (m_field.i == item.i) return true;
            } else {
                const long double a = m_field.kind == SqlKind::Int ? static_cast<long double>(m_field.i)
                                                                   : static_cast<long double>(m_field.d);
                const long double b =
                    intItem ? static_cast<long double>(item.i) : static_cast<long double>(item.d);
                if (a == b) return true;
            }
        }
        return false;
    }

    Value fieldValue(int column, const char* row) {
        const DbfColumn& col = e.columns[static_cast<size_t>(column)];
        ReadFieldSql(e, col, row + col.offset, m_field);
        Value v;
        v.kind = m_field.kind;
        v.i = m_field.i;
        v.d = m_field.d;
        if (v.kind == SqlKind::Text) {
            v.offset = static_cast<std::uint32_t>(m_text.size());
            v.length = static_cast<std::uint32_t>(m_field.text.size());
            m_text.append(m_field.text.data(), static_cast<size_t>(m_field.text.size()));
        }
        return v;
    }

    // The values and the group of the first record of a raw key; -1 when the
    // filters leave it out.
    std::int32_t groupOf(const char* row) {
        for (int f : filters)
            if (!holds(conditions[static_cast<size_t>(f)], row)) return -1;
        const size_t first = m_values.size();
        const size_t texts = m_text.size();
        m_id.clear();
        for (const Key& k : keys) {
            Value v;
            if (k.condition < 0 || holds(conditions[static_cast<size_t>(k.condition)], row))
                v = fieldValue(k.column, row);
            else
                v = k.otherwise;
            m_values.push_back(v);
            if (plainKeys) {
                // One group per key of the virtual table's ordering, which SQLite's grouping follows.
                const DbfColumn& col = e.columns[static_cast<size_t>(k.column)];
                AppendKeyPart(m_id, e, col, row + col.offset);
            } else {
                // One group per result value; values that differ but compare equal are caught later.
                m_id.push_back(static_cast<char>(v.kind));
                if (v.kind == SqlKind::Text) {
                    m_id.append(reinterpret_cast<const char*>(&v.length), sizeof v.length);
                    m_id.append(m_text.data() + v.offset, v.length);
                } else if (v.kind == SqlKind::Int) {
                    m_id.append(reinterpret_cast<const char*>(&v.i), sizeof v.i);
                } else if (v.kind == SqlKind::Real) {
                    m_id.append(reinterpret_cast<const char*>(&v.d), sizeof v.d);
                }
            }
        }
        const std::uint64_t h = HashBytes(m_id.data(), m_id.size());
        size_t mask = m_groupSlots.size() - 1;
        for (size_t s = h & mask;; s = (s + 1) & mask) {
            const std::uint32_t slot = m_groupSlots[s];
            if (slot == 0) break;
            const Group& g = m_groups[slot - 1];
            if (g.hash == h && g.identityLength == m_id.size() &&
                std::memcmp(m_identities.data() + g.identity, m_id.data(), m_id.size()) == 0) {
                // known: its values stay those of its first record
                m_values.resize(first);
                m_text.resize(texts);
                return static_cast<std::int32_t>(slot - 1);
            }
        }
        const auto gid = static_cast<std::uint32_t>(m_groups.size());
        m_groups.push_back({h, static_cast<std::uint32_t>(m_identities.size()),
                            static_cast<std::uint32_t>(m_id.size()), static_cast<std::uint32_t>(first)});
        m_identities += m_id;
        insert(m_groupSlots, h, gid);
        if (m_groups.size() * 2 > m_groupSlots.size())
            grow(m_groupSlots, m_groups.size(), [&](std::uint32_t g) { return m_groups[g].hash; });
        return static_cast<std::int32_t>(gid);
    }

    static void insert(std::vector<std::uint32_t>& buckets, std::uint64_t h, std::uint32_t index) {
        const size_t mask = buckets.size() - 1;
        size_t s = h & mask;
        while (buckets[s] != 0)
            s = (s + 1) & mask;
        buckets[s] = index + 1;
    }

    template <typename HashOf>
    static void grow(std::vector<std::uint32_t>& buckets, size_t count, HashOf hashOf) {
        std::vector<std::uint32_t> grown(buckets.size() * 2, 0);
        for (std::uint32_t i = 0; i < count; ++i)
            insert(grown, hashOf(i), i);
        buckets.swap(grown);
    }

    // SUM as SQLite adds: integers exactly (an overflow is an error), and every
    // value as a double in reading order, which is the result once one is not whole.
    static void add(Acc& acc, const FieldSql& v) {
        if (v.kind == SqlKind::Int) {
            acc.real += static_cast<double>(v.i);
            if (!acc.approx && !acc.overflow && __builtin_add_overflow(acc.whole, v.i, &acc.whole))
                acc.approx = acc.overflow = true;
        } else {
            acc.real += v.d;
            acc.approx = true;
        }
    }

    // One thread's share of the records: its raw keys (the bytes of the fields
    // grouped and filtered by), with the first record of each.
    struct Part {
        std::uint32_t begin = 0, end = 0;
        std::string keys;
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint32_t> firsts;
        std::vector<std::uint32_t> buckets;
        std::vector<std::int32_t> groups; // by raw key: its group, -1 when the filters leave it out
    };
    static constexpr std::uint32_t kSkipped = 0xFFFFFFFF; // a deleted record

    // Reads the raw keys of a part and, when there are sums, each record's raw
    // key and numbers. Touches nothing but the mapped records and the part's
    // own memory: the parts run at once.
    void readPart(Part& part) {
        part.buckets.assign(1024, 0);
        std::string key(rawLength, '\0');
        const size_t nSums = sums.size();
        FieldSql number;
        for (std::uint32_t rec = part.begin; rec < part.end; ++rec) {
            const char* row = e.table->recordData(rec);
            if (row[0] == '*') {
                if (nSums) m_rawOf[rec] = kSkipped;
                continue;
            }
            char* k = key.data();
            for (const auto& [offset, length] : m_keyFields) {
                std::memcpy(k, row + offset, static_cast<size_t>(length));
                k += length;
            }
            const std::uint64_t h = HashBytes(key.data(), rawLength);
            const size_t mask = part.buckets.size() - 1;
            std::uint32_t id = kSkipped;
            for (size_t s = h & mask;; s = (s + 1) & mask) {
                const std::uint32_t slot = part.buckets[s];
                if (slot == 0) break;
                if (part.hashes[slot - 1] == h &&
                    std::memcmp(part.keys.data() + static_cast<size_t>(slot - 1) * rawLength, key.data(),
                                rawLength) == 0) {
                    id = slot - 1;
                    break;
                }
            }
            if (id == kSkipped) {
                id = static_cast<std::uint32_t>(part.hashes.size());
                part.hashes.push_back(h);
                part.firsts.push_back(rec);
                part.keys += key;
                insert(part.buckets, h, id);
                if (part.hashes.size() * 2 > part.buckets.size())
                    grow(part.buckets, part.hashes.size(), [&](std::uint32_t i) { return part.hashes[i]; });
            }
            if (nSums == 0) continue;
            m_rawOf[rec] = id;
            for (size_t s = 0; s < nSums; ++s) {
                const DbfColumn& col = *m_sumColumns[s];
                const size_t at = static_cast<size_t>(rec) * nSums + s;
                if (!ReadNumberSql(col, row + col.offset, number)) {
                    m_numberKinds[at] = kUnreadable;
                    continue;
                }
                m_numberKinds[at] = static_cast<std::uint8_t>(number.kind);
                if (number.kind == SqlKind::Int)
                    std::memcpy(&m_numbers[at], &number.i, 8);
                else
                    std::memcpy(&m_numbers[at], &number.d, 8);
            }
        }
    }

    bool scan() {
        const std::uint32_t count = e.table->recordCount();
        m_groupSlots.assign(256, 0);
        for (int col : raw)
            m_keyFields.emplace_back(e.columns[static_cast<size_t>(col)].offset,
                                     e.columns[static_cast<size_t>(col)].length);
        for (const Sum& s : sums)
            m_sumColumns.push_back(&e.columns[static_cast<size_t>(s.column)]);
        const size_t nSums = sums.size();
        if (nSums) {
            m_rawOf.resize(count);
            m_numbers.resize(static_cast<size_t>(count) * nSums);
            m_numberKinds.resize(static_cast<size_t>(count) * nSums);
        }

        // The records in contiguous parts, read by as many threads.
        const std::uint32_t nParts = PartCount(count, partRecords);
        std::vector<Part> parts(nParts);
        for (std::uint32_t p = 0; p < nParts; ++p) {
            parts[p].begin = static_cast<std::uint32_t>(std::uint64_t(count) * p / nParts);
            parts[p].end = static_cast<std::uint32_t>(std::uint64_t(count) * (p + 1) / nParts);
        }
        RunParts(nParts, [&](std::uint32_t p) { readPart(parts[p]); });

        // Each raw key once, in the order of its first record, so that a group
        // takes its values from its first record.
        std::vector<std::uint32_t> buckets(1024, 0);
        std::vector<std::uint64_t> hashes;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> where; // part and raw key of each
        for (std::uint32_t p = 0; p < nParts; ++p) {
            Part& part = parts[p];
            part.groups.resize(part.hashes.size());
            for (std::uint32_t id = 0; id < part.hashes.size(); ++id) {
                const std::uint64_t h = part.hashes[id];
                const char* key = part.keys.data() + static_cast<size_t>(id) * rawLength;
                const size_t mask = buckets.size() - 1;
                std::int32_t gid = -2;
                for (size_t s = h & mask;; s = (s + 1) & mask) {
                    const std::uint32_t slot = buckets[s];
                    if (slot == 0) break;
                    const auto [q, other] = where[slot - 1];
                    if (hashes[slot - 1] == h &&
                        std::memcmp(parts[q].keys.data() + static_cast<size_t>(other) * rawLength, key,
                                    rawLength) == 0) {
                        gid = parts[q].groups[other];
                        break;
                    }
                }
                if (gid == -2) {
                    gid = groupOf(e.table->recordData(part.firsts[id]));
                    const auto r = static_cast<std::uint32_t>(hashes.size());
                    hashes.push_back(h);
                    where.emplace_back(p, id);
                    insert(buckets, h, r);
                    if (hashes.size() * 2 > buckets.size())
                        grow(buckets, hashes.size(), [&](std::uint32_t i) { return hashes[i]; });
                }
                part.groups[id] = gid;
            }
        }
        if (nSums == 0) return true;

        // The sums, record by record, as SQLite adds them.
        m_acc.assign(m_groups.size() * nSums, Acc{});
        FieldSql number;
        for (const Part& part : parts) {
            for (std::uint32_t rec = part.begin; rec < part.end; ++rec) {
                const std::uint32_t id = m_rawOf[rec];
                if (id == kSkipped) continue;
                const std::int32_t gid = part.groups[id];
                if (gid < 0) continue;
                Acc* acc = m_acc.data() + static_cast<size_t>(gid) * nSums;
                for (size_t s = 0; s < nSums; ++s) {
                    const size_t at = static_cast<size_t>(rec) * nSums + s;
                    if (m_numberKinds[at] == kUnreadable) {
                        const DbfColumn& col = *m_sumColumns[s];
                        ReadFieldSql(e, col, e.table->recordData(rec) + col.offset, number);
                    } else {
                        number.kind = static_cast<SqlKind>(m_numberKinds[at]);
                        std::memcpy(number.kind == SqlKind::Int ? static_cast<void*>(&number.i)
                                                                : static_cast<void*>(&number.d),
                                    &m_numbers[at], 8);
                    }
                    add(acc[s], number);
                }
            }
        }
        for (const Acc& acc : m_acc)
            if (acc.overflow) return false; // SQLite's "integer overflow"
        return true;
    }

    int compareValues(const Value& a, const Value& b) const {
        const auto rank = [](SqlKind k) { return k == SqlKind::Null ? 0 : k == SqlKind::Text ? 2 : 1; };
        if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind) ? -1 : 1;
        switch (a.kind) {
        case SqlKind::Null:
            return 0;
        case SqlKind::Text:
            return CompareMachineText(codePage, QByteArrayView(m_text.data() + a.offset, a.length),
                                      QByteArrayView(m_text.data() + b.offset, b.length));
        default: {
            if (a.kind == SqlKind::Int && b.kind == SqlKind::Int) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            const long double x = a.kind == SqlKind::Int ? static_cast<long double>(a.i) : a.d;
            const long double y = b.kind == SqlKind::Int ? static_cast<long double>(b.i) : b.d;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        }
    }

    // Compares two groups as SQLite's grouping and ordering compare their keys.
    int compareGroups(std::uint32_t x, std::uint32_t y) const {
        const Value* a = m_values.data() + m_groups[x].values;
        const Value* b = m_values.data() + m_groups[y].values;
        for (size_t k = 0; k < keys.size(); ++k)
            if (const int r = compareValues(a[k], b[k]); r != 0) return r;
        return 0;
    }

    // The groups in the result's order: that of the virtual table's keys when
    // the statement groups by plain columns (SQLite then needs no sorter),
    // else that of the values. False when SQLite would merge two of them.
    bool ordered(std::vector<std::uint32_t>& order) const {
        order.resize(m_groups.size());
        std::iota(order.begin(), order.end(), 0u);
        if (plainKeys) {
            std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
                const char* a = m_identities.data() + m_groups[x].identity;
                const char* b = m_identities.data() + m_groups[y].identity;
                for (const Key& k : keys)
                    if (const int r = CompareKeyPart(e.columns[static_cast<size_t>(k.column)], a, b); r != 0)
                        return r < 0;
                return false;
            });
        } else {
            std::sort(order.begin(), order.end(),
                      [&](std::uint32_t x, std::uint32_t y) { return compareGroups(x, y) < 0; });
        }
        for (size_t i = 1; i < order.size(); ++i)
            if (compareGroups(order[i - 1], order[i]) == 0) return false;
        return true;
    }

    void store(ResultStore& out, int row, int col, const Value& v) const {
        switch (v.kind) {
        case SqlKind::Null:
            break;
        case SqlKind::Int:
            out.setInt(row, col, v.i);
            break;
        case SqlKind::Real:
            out.setReal(row, col, v.d);
            break;
        case SqlKind::Text:
            out.setText(row, col, QByteArrayView(m_text.data() + v.offset, v.length));
            break;
        }
    }

    std::unique_ptr<ResultStore> result(const std::vector<std::uint32_t>& order) {
        auto out = std::make_unique<ResultStore>();
        const size_t n = plan.items.size();
        std::vector<bool> declared(n, false);
        std::vector<int> keyOfItem(n, -1), sumOfItem(n, -1);
        for (size_t k = 0; k < keys.size(); ++k)
            keyOfItem[static_cast<size_t>(keys[k].item)] = static_cast<int>(k);
        int nextSum = 0;
        std::vector<Value> constants(n);
        for (size_t i = 0; i < n; ++i) {
            const GroupedSelect::Item& item = plan.items[i];
            ResultStore::Column c;
            c.name = item.alias;
            if (item.kind == GroupedSelect::ItemKind::Column) {
                const auto col = static_cast<size_t>(columnOf(item.column));
                if (c.name.isEmpty()) c.name = e.resolved.columns[col].name;
                declared[i] = TypeFromDeclaration(DeclaredType(e, e.columns[col]), c);
            } else if (item.kind == GroupedSelect::ItemKind::Sum) {
                sumOfItem[i] = nextSum++;
            } else if (item.kind == GroupedSelect::ItemKind::Constant) {
                constants[i] = literalValue(item.literal);
            }
            out->addColumn(c);
        }
        for (std::uint32_t g : order) {
            const int row = out->appendRow();
            const Value* values = m_values.data() + m_groups[g].values;
            const Acc* acc = m_acc.data() + static_cast<size_t>(g) * sums.size();
            for (size_t i = 0; i < n; ++i) {
                const int col = static_cast<int>(i);
                if (keyOfItem[i] >= 0) {
                    store(*out, row, col, values[keyOfItem[i]]);
                } else if (sumOfItem[i] >= 0) {
                    const Acc& a = acc[sumOfItem[i]];
                    const double sum = a.approx ? a.real : static_cast<double>(a.whole);
                    out->setReal(row, col,
                                 vb::RoundHalfAway(sum, sums[static_cast<size_t>(sumOfItem[i])].digits));
                } else {
                    store(*out, row, col, constants[i]);
                }
            }
        }
        out->finishTypes(declared, true);
        return out;
    }

    // ---- rows in an order ----

    // The order key of a record: every key column in a form whose bytes compare
    // as CompareKeyPart compares the columns (text: its bytes with the trailing
    // blanks as zeros; a date: a null flag and its digits; a number: its double,
    // made to compare as unsigned bytes). False where that form cannot hold the
    // column's order (a NUL inside a text, a number only DbfTable reads, NaN).
    bool orderKey(const char* row, char* key) const {
        FieldSql number;
        for (const Key& k : keys) {
            const DbfColumn& c = e.columns[static_cast<size_t>(k.column)];
            const char* p = row + c.offset;
            switch (c.type) {
            case FieldType::Character: {
                int n = c.length;
                while (n > 0 && p[n - 1] == ' ')
                    --n;
                if (std::memchr(p, 0, static_cast<size_t>(n))) return false;
                std::memcpy(key, p, static_cast<size_t>(n));
                std::memset(key + n, 0, static_cast<size_t>(c.length - n));
                key += c.length;
                break;
            }
            case FieldType::Date: {
                char text[10];
                const bool valid = ReadDate(p, text);
                key[0] = valid ? '\1' : '\0';
                if (valid)
                    std::memcpy(key + 1, p, 8);
                else
                    std::memset(key + 1, 0, 8);
                key += 9;
                break;
            }
            case FieldType::Logical:
                *key++ = ReadLogical(p[0]) ? '\1' : '\0';
                break;
            default: {
                if (!ReadNumberSql(c, p, number)) return false;
                double d = number.kind == SqlKind::Int ? static_cast<double>(number.i) : number.d;
                if (std::isnan(d)) return false;
                if (d == 0) d = 0; // -0 and 0 are one key
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
                for (int b = 7; b >= 0; --b)
                    *key++ = static_cast<char>(bits >> (8 * b));
            }
            }
        }
        return true;
    }

    size_t orderKeyLength() const {
        size_t n = 0;
        for (const Key& k : keys) {
            const DbfColumn& c = e.columns[static_cast<size_t>(k.column)];
            n += c.type == FieldType::Character ? size_t(c.length)
                 : c.type == FieldType::Date    ? 9
                 : c.type == FieldType::Logical ? 1
                                                : 8;
        }
        return n;
    }

    // The records the filters keep: each distinct raw value of the filtered
    // columns is tried once.
    std::vector<std::uint32_t> keptRecords() {
        const std::uint32_t count = e.table->recordCount();
        std::vector<std::uint32_t> kept;
        kept.reserve(count);
        std::vector<std::pair<int, int>> fields; // offset, length of the filtered columns
        for (int f : filters) {
            const DbfColumn& c = e.columns[static_cast<size_t>(conditions[static_cast<size_t>(f)].column)];
            fields.emplace_back(c.offset, c.length);
        }
        QHash<QByteArray, bool> tried;
        QByteArray raw;
        for (std::uint32_t rec = 0; rec < count; ++rec) {
            const char* row = e.table->recordData(rec);
            if (row[0] == '*') continue;
            if (!filters.empty()) {
                raw.clear();
                for (const auto& [offset, length] : fields)
                    raw.append(row + offset, length);
                auto it = tried.constFind(raw);
                if (it == tried.constEnd()) {
                    bool pass = true;
                    for (int f : filters)
                        pass = pass && holds(conditions[static_cast<size_t>(f)], row);
                    it = tried.insert(raw, pass);
                }
                if (!*it) continue;
            }
            kept.push_back(rec);
        }
        return kept;
    }

    std::unique_ptr<ResultStore> rows() {
        // Every item a column the pass reads itself.
        std::vector<int> itemColumns;
        for (const GroupedSelect::Item& item : plan.items) {
            const int col = columnOf(item.column);
            if (col < 0 || e.columns[static_cast<size_t>(col)].viaValue) return nullptr;
            itemColumns.push_back(col);
        }
        std::vector<std::uint32_t> records = keptRecords();

        // The order keys, made and sorted part by part on threads (equal keys in
        // record order), then the sorted parts merged two by two, on threads too.
        const size_t width = orderKeyLength();
        const auto n = static_cast<std::uint32_t>(records.size());
        const std::uint32_t nParts = PartCount(n, partRecords);
        std::string keyData(size_t(n) * width, '\0');
        std::vector<std::uint32_t> order(n); // indexes into records
        std::vector<std::uint32_t> bounds(nParts + 1);
        for (std::uint32_t p = 0; p <= nParts; ++p)
            bounds[p] = static_cast<std::uint32_t>(std::uint64_t(n) * p / nParts);
        auto before = [&](std::uint32_t a, std::uint32_t b) {
            const int r =
                std::memcmp(keyData.data() + size_t(a) * width, keyData.data() + size_t(b) * width, width);
            return r != 0 ? r < 0 : a < b;
        };
        std::vector<char> readable(nParts, 1);
        RunParts(nParts, [&](std::uint32_t p) {
            for (std::uint32_t i = bounds[p]; i < bounds[p + 1] && readable[p]; ++i)
                readable[p] = orderKey(e.table->recordData(records[i]), keyData.data() + size_t(i) * width);
            std::iota(order.begin() + bounds[p], order.begin() + bounds[p + 1], bounds[p]);
            std::sort(order.begin() + bounds[p], order.begin() + bounds[p + 1], before);
        });
        if (std::find(readable.begin(), readable.end(), 0) != readable.end()) return nullptr;
        for (std::vector<std::uint32_t> merged(n); bounds.size() > 2; order.swap(merged)) {
            std::vector<std::uint32_t> next;
            for (size_t p = 0; p + 1 < bounds.size(); p += 2)
                next.push_back(bounds[p]);
            next.push_back(n);
            RunParts(static_cast<std::uint32_t>(next.size() - 1), [&](std::uint32_t m) {
                const size_t p = 2 * size_t(m);
                const auto first = order.begin() + bounds[p];
                const auto middle = p + 1 < bounds.size() - 1 ? order.begin() + bounds[p + 1] : order.end();
                const auto last = p + 2 < bounds.size() ? order.begin() + bounds[p + 2] : order.end();
                std::merge(first, middle, middle, last, merged.begin() + bounds[p], before);
            });
            bounds.swap(next);
        }
        std::string().swap(keyData);
        for (std::uint32_t& i : order)
            i = records[i];
        std::vector<std::uint32_t>().swap(records);
        return rowsInOrder(order, itemColumns);
    }

    // The texts one writer has written for one column, by the field's raw bytes:
    // a value that repeats (a media, a channel, a date) takes its bytes once.
    // Past a few thousand it keeps no more: a column of values that hardly
    // repeat gains nothing.
    class RepeatedTexts {
    public:
        bool find(QByteArrayView raw, ResultStore& out, int writer, int row, int col) {
            if (m_entries.empty()) return false;
            const std::uint64_t h = HashBytes(raw.data(), size_t(raw.size()));
            const size_t mask = m_buckets.size() - 1;
            for (size_t s = h & mask; m_buckets[s] != 0; s = (s + 1) & mask) {
                const Entry& e = m_entries[m_buckets[s] - 1];
                if (e.hash == h && QByteArrayView(m_raw.data() + e.raw, raw.size()) == raw) {
                    out.writeTextAgain(writer, row, col, e.at, e.length);
                    return true;
                }
            }
            return false;
        }
        void add(QByteArrayView raw, std::uint64_t at, std::uint32_t length) {
            if (m_entries.size() >= kMost) return;
            if (m_buckets.empty()) m_buckets.assign(2 * kMost, 0);
            const std::uint64_t h = HashBytes(raw.data(), size_t(raw.size()));
            m_entries.push_back({h, m_raw.size(), at, length});
            m_raw.append(raw.data(), size_t(raw.size()));
            const size_t mask = m_buckets.size() - 1;
            size_t s = h & mask;
            while (m_buckets[s] != 0)
                s = (s + 1) & mask;
            m_buckets[s] = static_cast<std::uint32_t>(m_entries.size());
        }

    private:
        static constexpr size_t kMost = 4096;
        struct Entry {
            std::uint64_t hash;
            size_t raw;
            std::uint64_t at;
            std::uint32_t length;
        };
        std::vector<std::uint32_t> m_buckets; // entry + 1, 0 for none
        std::vector<Entry> m_entries;
        std::string m_raw;
    };

    // One value into the result, from one writer.
    static void write(ResultStore& out, int writer, int row, int col, const FieldSql& value) {
        switch (value.kind) {
        case SqlKind::Null:
            break;
        case SqlKind::Int:
            out.writeInt(row, col, value.i);
            break;
        case SqlKind::Real:
            out.writeReal(row, col, value.d);
            break;
        case SqlKind::Text:
            out.writeText(writer, row, col, value.text);
            break;
        }
    }

    // The records' rows, with the names and types SQLite gives the columns,
    // written part by part on threads. A value that only DbfTable reads (text
    // of a code page that needs its converter, an odd number) is left for this
    // thread to write afterwards.
    std::unique_ptr<ResultStore> rowsInOrder(const std::vector<std::uint32_t>& order,
                                             const std::vector<int>& itemColumns) {
        auto out = std::make_unique<ResultStore>();
        const size_t nItems = plan.items.size();
        std::vector<bool> declared(nItems, false);
        for (size_t i = 0; i < nItems; ++i) {
            const DbfColumn& c = e.columns[static_cast<size_t>(itemColumns[i])];
            ResultStore::Column column;
            column.name = plan.items[i].alias.isEmpty()
                              ? e.resolved.columns[static_cast<size_t>(itemColumns[i])].name
                              : plan.items[i].alias;
            declared[i] = TypeFromDeclaration(DeclaredType(e, c), column);
            out->addColumn(column);
        }
        const auto n = static_cast<std::uint32_t>(order.size());
        const std::uint32_t writers = PartCount(n, partRecords);
        out->appendRows(static_cast<int>(n), static_cast<int>(writers));
        std::vector<std::vector<std::pair<std::uint32_t, int>>> later(writers); // row, item
        RunParts(writers, [&](std::uint32_t w) {
            std::vector<RepeatedTexts> repeated(nItems);
            std::unique_ptr<dbase::TextCodec> codec;
            try {
                codec = std::make_unique<dbase::TextCodec>(e.table->codePage());
            } catch (const vb::VbError&) {
            }
            FieldSql value;
            const std::uint32_t begin = static_cast<std::uint32_t>(std::uint64_t(n) * w / writers);
            const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t(n) * (w + 1) / writers);
            for (std::uint32_t row = begin; row < end; ++row) {
                // The records come in the list's order, from all over the file: ask
                // for the one a few rows on while this one is read.
                if (row + 16 < end) {
                    const char* ahead = e.table->recordData(order[row + 16]);
                    for (int b = 0; b < e.table->recordLength(); b += 64)
                        __builtin_prefetch(ahead + b);
                }
                const char* data = e.table->recordData(order[row]);
                for (size_t i = 0; i < nItems; ++i) {
                    const DbfColumn& c = e.columns[static_cast<size_t>(itemColumns[i])];
                    const char* p = data + c.offset;
                    // A text this writer holds already is not written again.
                    RepeatedTexts& seen = repeated[i];
                    const bool text = c.type == FieldType::Character || c.type == FieldType::Date;
                    const QByteArrayView raw(p, c.length);
                    if (text && seen.find(raw, *out, int(w), int(row), int(i))) continue;
                    value.text = {};
                    if (c.type == FieldType::Character) {
                        value.kind = SqlKind::Text;
                        if (PlainText(p, c.length)) {
                            value.text = QByteArrayView(p, c.length);
                        } else if (codec) {
                            value.decoded = codec->decode(p, c.length).toUtf8();
                            value.text = value.decoded;
                        } else {
                            later[w].emplace_back(row, int(i));
                            continue;
                        }
                    } else if (c.type == FieldType::Date || c.type == FieldType::Logical) {
                        ReadFieldSql(e, c, p, value);
                    } else if (!ReadNumberSql(c, p, value)) {
                        later[w].emplace_back(row, int(i));
                        continue;
                    }
                    if (text && value.kind == SqlKind::Text)
                        seen.add(raw, out->writeText(int(w), int(row), int(i), value.text),
                                 std::uint32_t(value.text.size()));
                    else
                        write(*out, int(w), int(row), int(i), value);
                }
            }
        });
        FieldSql value;
        for (std::uint32_t w = 0; w < writers; ++w) {
            for (const auto& [row, i] : later[w]) {
                const DbfColumn& c = e.columns[static_cast<size_t>(itemColumns[size_t(i)])];
                ReadFieldSql(e, c, e.table->recordData(order[row]) + c.offset, value);
                write(*out, int(w), int(row), i, value);
            }
        }
        out->finishTypes(declared, true);
        return out;
    }

    const DbfEntry& e;
    const GroupedSelect& plan;
    const int codePage;
    const std::uint32_t partRecords;
    std::vector<Condition> conditions;
    std::vector<Key> keys;
    std::vector<int> filters;
    std::vector<Sum> sums;
    std::vector<int> raw; // the columns whose bytes make the raw key
    size_t rawLength = 0;
    bool plainKeys = true;

    static constexpr std::uint8_t kUnreadable = 0xFF;
    std::vector<std::pair<int, int>> m_keyFields; // offset and length of the raw key's fields
    std::vector<const DbfColumn*> m_sumColumns;
    // by record: its raw key in its part (kSkipped for deleted records), and by
    // record and sum: the number read (kind, bits of the integer or double)
    std::vector<std::uint32_t> m_rawOf;
    std::vector<std::uint64_t> m_numbers;
    std::vector<std::uint8_t> m_numberKinds;

    FieldSql m_field;
    std::string m_text; // the texts of values
    std::string m_id;
    // groups: identity, the values of their keys, sums
    std::vector<Group> m_groups;
    std::string m_identities;
    std::vector<Value> m_values;
    std::vector<Acc> m_acc;
    std::vector<std::uint32_t> m_groupSlots;
};

} // namespace

std::unique_ptr<ResultStore> RunGroupedScan(const DbfEntry& e, const GroupedSelect& plan,
                                            std::uint32_t partRecords) {
    return Pass(e, plan, std::max<std::uint32_t>(1, partRecords)).run();
}

} // namespace ado

#include "platform/ado/AccessSource.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlDialect.h"
#include "platform/ado/SqlText.h"
#include "platform/vb/VbError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <mdbtools.h>
#include <sqlite3.h>

namespace ado {

namespace {

// libmdb writes numbers with printf: make sure they come with a '.' whatever
// the user's locale says.
class CLocaleScope {
public:
    CLocaleScope() : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (m_c) m_old = uselocale(m_c);
    }
    ~CLocaleScope() {
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_c;
    locale_t m_old = LC_GLOBAL_LOCALE;
};

constexpr size_t kBindSize = 1 << 20; // a memo longer than this is cut

class MdbSource : public AccessSource {
public:
    explicit MdbSource(const QString& path) : m_path(path) {
        CLocaleScope c;
        m_mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (m_mdb == nullptr)
            throw vb::VbError(
                err::ProviderError,
                QStringLiteral("The database '%1' cannot be opened: it is no Access database, or it "
                               "cannot be read.")
                    .arg(QFileInfo(path).fileName()));
        mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
        mdb_set_boolean_fmt_numbers(m_mdb);
        mdb_set_bind_size(m_mdb, kBindSize);
        if (mdb_read_catalog(m_mdb, MDB_TABLE) == nullptr) {
            mdb_close(m_mdb);
            m_mdb = nullptr;
            throw vb::VbError(err::ProviderError,
                              QStringLiteral("The table list of the database '%1' cannot be read.")
                                  .arg(QFileInfo(path).fileName()));
        }
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
            m_tables << QString::fromUtf8(entry->object_name);
        }
    }
    ~MdbSource() override {
        if (m_mdb) mdb_close(m_mdb);
    }

    QStringList tableNames() override { return m_tables; }

    std::vector<Column> columns(const QString& table) override {
        CLocaleScope c;
        MdbTableDef* def = readTable(table);
        std::vector<Column> out;
        for (unsigned i = 0; i < def->num_cols; ++i)
            out.push_back(describe(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))));
        mdb_free_tabledef(def);
        return out;
    }

    void readRows(const QString& table,
                  const std::function<void(const std::vector<QVariant>&)>& row) override {
        CLocaleScope c;
        MdbTableDef* def = readTable(table);
        const unsigned n = def->num_cols;
        std::vector<std::vector<char>> buffers(n);
        std::vector<int> lengths(n, 0);
        std::vector<MdbColumn*> cols(n);
        for (unsigned i = 0; i < n; ++i) {
            cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            // Numbers, dates and flags come as short texts; only texts and binaries need the full size.
            const int t = cols[i]->col_type;
            const bool large = t == MDB_TEXT || t == MDB_MEMO || t == MDB_OLE || t == MDB_BINARY;
            buffers[i].assign(large ? kBindSize + 1 : 1024, 0);
            mdb_bind_column(def, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
        }
        mdb_rewind_table(def);
        std::vector<QVariant> values(n);
        try {
            while (mdb_fetch_row(def)) {
                for (unsigned i = 0; i < n; ++i)
                    values[i] = convert(cols[i], buffers[i].data(), lengths[i]);
                row(values);
            }
        } catch (...) {
            mdb_free_tabledef(def);
            throw;
        }
        mdb_free_tabledef(def);
    }

private:
    MdbTableDef* readTable(const QString& table) {
        QByteArray name = table.toUtf8();
        MdbTableDef* def = mdb_read_table_by_name(m_mdb, name.data(), MDB_TABLE);
        if (def == nullptr)
            throw vb::VbError(
                err::ProviderError,
                QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(table));
        mdb_read_columns(def);
        return def;
    }

    Column describe(const MdbColumn* col) const {
        Column c;
        c.name = QString::fromUtf8(col->name);
        switch (col->col_type) {
        case MDB_BOOL:
            c.type = adBoolean;
            c.size = 2;
            break;
        case MDB_BYTE:
            c.type = adUnsignedTinyInt;
            c.size = 1;
            break;
        case MDB_INT:
            c.type = adSmallInt;
            c.size = 2;
            break;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            c.type = adInteger;
            c.size = 4;
            break;
        case MDB_MONEY:
            c.type = adCurrency;
            c.size = 8;
            break;
        case MDB_FLOAT:
            c.type = adSingle;
            c.size = 4;
            break;
        case MDB_DOUBLE:
            c.type = adDouble;
            c.size = 8;
            break;
        case MDB_DATETIME:
            c.type = adDate;
            c.size = 8;
            break;
        case MDB_BINARY:
            c.type = adBinary;
            c.size = col->col_size;
            break;
        case MDB_TEXT:
            c.type = adVarChar;
            c.size = IS_JET3(m_mdb) ? col->col_size : col->col_size / 2;
            break;
        case MDB_OLE:
            c.type = adLongVarBinary;
            c.size = 2147483647;
            break;
        case MDB_MEMO:
            c.type = adLongVarChar;
            c.size = 2147483647;
            break;
        case MDB_REPID:
            c.type = adGUID;
            c.size = 16;
            break;
        case MDB_NUMERIC:
            c.type = adNumeric;
            c.size = 19;
            c.precision = col->col_prec;
            c.scale = col->col_scale;
            break;
        default:
            c.type = adVarChar;
            c.size = 255;
        }
        return c;
    }

    QVariant convert(MdbColumn* col, const char* data, int length) {
        if (length <= 0 && col->col_type != MDB_BOOL) return {};
        const QByteArray text(data, length);
        switch (col->col_type) {
        case MDB_BOOL:
            return text.trimmed() == "1" || text.trimmed().toLower() == "true";
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:
            return text.trimmed().toLongLong();
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_NUMERIC:
            return text.trimmed().toDouble();
        case MDB_DATETIME: {
            const QDateTime dt =
                QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return dt.isValid() ? QVariant(dt) : QVariant(QString::fromUtf8(text));
        }
        case MDB_BINARY:
            return text;
        case MDB_OLE: {
            size_t size = 0;
            void* blob = mdb_ole_read_full(m_mdb, col, &size);
            if (blob == nullptr) return QByteArray();
            QByteArray bytes(static_cast<const char*>(blob), static_cast<qsizetype>(size));
            std::free(blob);
            return bytes;
        }
        default:
            return QString::fromUtf8(text);
        }
    }

    QString m_path;
    MdbHandle* m_mdb = nullptr;
    QStringList m_tables;
};

class SqliteSource : public AccessSource {
public:
    explicit SqliteSource(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw vb::VbError(err::ProviderError, QStringLiteral("The database '%1' cannot be opened: %2")
                                                      .arg(QFileInfo(path).fileName(), message));
        }
        Statement st(
            m_db,
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (sqlite3_step(st.stmt) == SQLITE_ROW)
            m_tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0)));
    }
    ~SqliteSource() override { sqlite3_close(m_db); }

    QStringList tableNames() override { return m_tables; }

    std::vector<Column> columns(const QString& table) override {
        Statement st(m_db,
                     (QStringLiteral("PRAGMA table_info(") + SqliteName(table) + QLatin1Char(')')).toUtf8());
        std::vector<Column> out;
        static const QRegularExpression sized(QStringLiteral("\\((\\d+)"));
        while (sqlite3_step(st.stmt) == SQLITE_ROW) {
            Column c;
            c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 1)));
            const QString decl =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 2))).toUpper();
            const auto m = sized.match(decl);
            if (decl.contains(QLatin1String("MEMO")) || decl.contains(QLatin1String("LONG"))) {
                c.type = adLongVarChar;
                c.size = 2147483647;
            } else if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("TEXT")) ||
                       decl.isEmpty()) {
                c.type = adVarChar;
                c.size = m.hasMatch() ? m.captured(1).toLong() : 255;
            } else if (decl.contains(QLatin1String("BOOL"))) {
                c.type = adBoolean;
                c.size = 2;
            } else if (decl.contains(QLatin1String("INT"))) {
                c.type = adInteger;
                c.size = 4;
            } else if (decl.contains(QLatin1String("CURRENCY")) || decl.contains(QLatin1String("MONEY"))) {
                c.type = adCurrency;
                c.size = 8;
            } else if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("DOUB")) ||
                       decl.contains(QLatin1String("FLOA")) || decl.contains(QLatin1String("NUM"))) {
                c.type = adDouble;
                c.size = 8;
            } else if (decl.contains(QLatin1String("DATE")) || decl.contains(QLatin1String("TIME"))) {
                c.type = adDate;
                c.size = 8;
            } else {
                c.type = adLongVarBinary;
                c.size = 2147483647;
            }
            out.push_back(c);
        }
        if (out.empty())
            throw vb::VbError(
                err::ProviderError,
                QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(table));
        return out;
    }

    void readRows(const QString& table,
                  const std::function<void(const std::vector<QVariant>&)>& row) override {
        const std::vector<Column> cols = columns(table);
        Statement st(m_db, (QStringLiteral("SELECT * FROM ") + SqliteName(table)).toUtf8());
        std::vector<QVariant> values(cols.size());
        while (sqlite3_step(st.stmt) == SQLITE_ROW) {
            for (size_t i = 0; i < cols.size(); ++i) {
                const int k = static_cast<int>(i);
                switch (sqlite3_column_type(st.stmt, k)) {
                case SQLITE_NULL:
                    values[i] = QVariant();
                    break;
                case SQLITE_INTEGER:
                    values[i] = cols[i].type == adBoolean
                                    ? QVariant(sqlite3_column_int64(st.stmt, k) != 0)
                                    : QVariant(static_cast<qlonglong>(sqlite3_column_int64(st.stmt, k)));
                    break;
                case SQLITE_FLOAT:
                    values[i] = sqlite3_column_double(st.stmt, k);
                    break;
                case SQLITE_BLOB:
                    values[i] = QByteArray(static_cast<const char*>(sqlite3_column_blob(st.stmt, k)),
                                           sqlite3_column_bytes(st.stmt, k));
                    break;
                default: {
                    const QString text =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, k)),
                                          sqlite3_column_bytes(st.stmt, k));
                    if (cols[i].type == adDate) {
                        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                        if (!dt.isValid())
                            dt = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                                           QTime(0, 0));
                        values[i] = dt.isValid() ? QVariant(dt) : QVariant(text);
                    } else {
                        values[i] = text;
                    }
                }
                }
            }
            row(values);
        }
    }

private:
    struct Statement {
        Statement(sqlite3* db, const QByteArray& sql) {
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
                throw vb::VbError(err::ProviderError, QString::fromUtf8(sqlite3_errmsg(db)));
        }
        ~Statement() { sqlite3_finalize(stmt); }
        sqlite3_stmt* stmt = nullptr;
    };

    sqlite3* m_db = nullptr;
    QStringList m_tables;
};

} // namespace

std::unique_ptr<AccessSource> OpenMdbSource(const QString& path) {
    return std::make_unique<MdbSource>(path);
}

std::unique_ptr<AccessSource> OpenSqliteSource(const QString& path) {
    return std::make_unique<SqliteSource>(path);
}

} // namespace ado

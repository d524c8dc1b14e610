#include "platform/ado/AccessSource.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlDialect.h"
#include "platform/ado/SqlText.h"
#include "platform/vb/VbError.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <mdbtools.h>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The reads of the Access library. They run in a child process (see
// ChildRead): the library loops without end on some damaged files (a page
// chain that comes back to itself) and writes its warnings to the standard
// streams.
class MdbReader {
public:
    explicit MdbReader(const QString& path) : m_name(QFileInfo(path).fileName()) {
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
        if (mdb_read_catalog(m_mdb, MDB_TABLE) == nullptr)
            throw vb::VbError(err::ProviderError,
                              QStringLiteral("The table list of the database '%1' cannot be read.")
                                  .arg(QFileInfo(path).fileName()));
    }
    ~MdbReader() {
        if (m_mdb) mdb_close(m_mdb);
    }
    MdbReader(const MdbReader&) = delete;
    MdbReader& operator=(const MdbReader&) = delete;

    QStringList tableNames() const {
        QStringList tables;
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
            tables << QString::fromUtf8(entry->object_name);
        }
        return tables;
    }

    std::vector<AccessSource::Column> columns(const QString& table) {
        CLocaleScope c;
        MdbTableDef* def = readTable(table);
        std::vector<AccessSource::Column> out;
        for (unsigned i = 0; i < def->num_cols; ++i)
            out.push_back(describe(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))));
        mdb_free_tabledef(def);
        return out;
    }

    void readRows(const QString& table, const std::function<void(const std::vector<QVariant>&)>& row) {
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

    AccessSource::Column describe(const MdbColumn* col) const {
        AccessSource::Column c;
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
            // The value's header gives its length (the top bits are flags); a chain
            // of pages that gives another, or none, is damaged.
            quint32 declared = 0;
            if (length >= 4) std::memcpy(&declared, data, 4);
            declared &= 0x3FFFFFFF;
            size_t size = 0;
            void* blob = mdb_ole_read_full(m_mdb, col, &size);
            if (blob == nullptr && declared == 0) return QByteArray();
            if (blob == nullptr || size != declared) {
                std::free(blob);
                throw vb::VbError(
                    err::ProviderError,
                    QStringLiteral("The database '%1' is damaged: the value of %2 cannot be read.")
                        .arg(m_name, QString::fromUtf8(col->name)));
            }
            QByteArray bytes(static_cast<const char*>(blob), static_cast<qsizetype>(size));
            std::free(blob);
            return bytes;
        }
        default:
            return QString::fromUtf8(text);
        }
    }

    QString m_name;
    MdbHandle* m_mdb = nullptr;
};

// One read in a child process. The child's standard streams go nowhere; it
// sends its results as frames through a pipe: 'R' a record, 'V' a value of
// the read (table names, columns), 'E' an error, 'D' the end. The read is
// stopped, and the database reported as damaged, when the child sends nothing
// for `idleLimit`, ends without its last frame, or sends more records than the
// file could hold; its memory is bounded by the size of the file.
class ChildRead {
public:
    using Work =
        std::function<void(MdbReader& reader, const std::function<void(char, const QByteArray&)>& send)>;

    static void run(const QString& path, std::chrono::milliseconds idleLimit, const Work& work,
                    const std::function<void(char, QDataStream&)>& receive) {
        const qint64 fileSize = QFileInfo(path).size();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw vb::VbError(
                err::ProviderError,
                QStringLiteral("The database '%1' cannot be read: no pipe.").arg(QFileInfo(path).fileName()));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw vb::VbError(err::ProviderError,
                              QStringLiteral("The database '%1' cannot be read: no process for it.")
                                  .arg(QFileInfo(path).fileName()));
        }
        if (pid == 0) {
            ::close(fds[0]);
            child(fds[1], path, fileSize, work);
        }
        ::close(fds[1]);
        bool ended = false;
        std::optional<vb::VbError> error;
        bool stopped = false;
        const auto finish = [&] {
            ::close(fds[0]);
            if (stopped) ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        };
        try {
            receiveFrames(fds[0], idleLimit, fileSize, receive, ended, error, stopped);
        } catch (...) {
            stopped = true; // what received the frames failed: the read is given up
            finish();
            throw;
        }
        finish();
        if (error) throw *error;
        if (stopped || !ended)
            throw vb::VbError(err::ProviderError,
                              QStringLiteral("The database '%1' is damaged: it cannot be read to its end.")
                                  .arg(QFileInfo(path).fileName()));
    }

private:
    static void receiveFrames(int fd, std::chrono::milliseconds idleLimit, qint64 fileSize,
                              const std::function<void(char, QDataStream&)>& receive, bool& ended,
                              std::optional<vb::VbError>& error, bool& stopped) {
        qint64 records = 0;
        QByteArray buffer;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(idleLimit.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                stopped = true;
                break;
            }
            char chunk[1 << 16];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            buffer.append(chunk, got);
            qsizetype used = 0;
            while (buffer.size() - used >= 5) {
                quint32 length = 0;
                std::memcpy(&length, buffer.constData() + used + 1, 4);
                if (buffer.size() - used - 5 < qsizetype(length)) break;
                const char kind = buffer[used];
                const QByteArray payload = buffer.mid(used + 5, length);
                used += 5 + length;
                QDataStream in(payload);
                if (kind == 'D') {
                    ended = true;
                } else if (kind == 'E') {
                    qint32 number = 0;
                    QString description;
                    in >> number >> description;
                    error = vb::VbError(number, description);
                } else {
                    if (kind == 'R' && ++records > fileSize) stopped = true;
                    if (!stopped) receive(kind, in);
                }
            }
            buffer.remove(0, used);
            if (stopped) break;
        }
    }

    [[noreturn]] static void child(int out, const QString& path, qint64 fileSize, const Work& work) {
        const int nowhere = ::open("/dev/null", O_RDWR);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        // The memory it may take beside what it started with: what a read of the file needs.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t budget =
            rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 28) + rlim_t(fileSize) * 8;
        const rlimit limit{budget, budget};
        ::setrlimit(RLIMIT_AS, &limit);
        const auto send = [out](char kind, const QByteArray& payload) {
            QByteArray frame(5, Qt::Uninitialized);
            frame[0] = kind;
            const quint32 length = quint32(payload.size());
            std::memcpy(frame.data() + 1, &length, 4);
            frame += payload;
            for (qsizetype done = 0; done < frame.size();) {
                const ssize_t put = ::write(out, frame.constData() + done, size_t(frame.size() - done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) ::_exit(2); // the reader is gone
                done += put;
            }
        };
        try {
            MdbReader reader(path);
            work(reader, send);
            send('D', {});
        } catch (const vb::VbError& e) {
            QByteArray payload;
            QDataStream out(&payload, QIODevice::WriteOnly);
            out << qint32(e.Number) << e.Description;
            send('E', payload);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
};

class MdbSource : public AccessSource {
public:
    MdbSource(const QString& path, std::chrono::milliseconds idleLimit)
        : m_path(path), m_idleLimit(idleLimit) {
        ChildRead::run(
            m_path, m_idleLimit,
            [](MdbReader& reader, const auto& send) {
                QByteArray payload;
                QDataStream out(&payload, QIODevice::WriteOnly);
                out << reader.tableNames();
                send('V', payload);
            },
            [this](char, QDataStream& in) { in >> m_tables; });
    }

    QStringList tableNames() override { return m_tables; }

    std::vector<Column> columns(const QString& table) override {
        std::vector<Column> out;
        ChildRead::run(
            m_path, m_idleLimit,
            [table](MdbReader& reader, const auto& send) {
                for (const Column& c : reader.columns(table)) {
                    QByteArray payload;
                    QDataStream out(&payload, QIODevice::WriteOnly);
                    out << c.name << qint32(c.type) << qint64(c.size) << qint32(c.precision)
                        << qint32(c.scale);
                    send('V', payload);
                }
            },
            [&out](char, QDataStream& in) {
                Column c;
                qint32 type = 0, precision = 0, scale = 0;
                qint64 size = 0;
                in >> c.name >> type >> size >> precision >> scale;
                c.type = type;
                c.size = long(size);
                c.precision = precision;
                c.scale = scale;
                out.push_back(c);
            });
        return out;
    }

    void readRows(const QString& table,
                  const std::function<void(const std::vector<QVariant>&)>& row) override {
        std::vector<QVariant> values;
        ChildRead::run(
            m_path, m_idleLimit,
            [table](MdbReader& reader, const auto& send) {
                QByteArray payload;
                reader.readRows(table, [&](const std::vector<QVariant>& record) {
                    payload.clear();
                    QDataStream out(&payload, QIODevice::WriteOnly);
                    out << quint32(record.size());
                    for (const QVariant& v : record)
                        out << v;
                    send('R', payload);
                });
            },
            [&](char, QDataStream& in) {
                quint32 n = 0;
                in >> n;
                values.resize(n);
                for (QVariant& v : values)
                    in >> v;
                row(values);
            });
    }

private:
    QString m_path;
    std::chrono::milliseconds m_idleLimit;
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

std::unique_ptr<AccessSource> OpenMdbSource(const QString& path, std::chrono::milliseconds idleLimit) {
    return std::make_unique<MdbSource>(path, idleLimit);
}

std::unique_ptr<AccessSource> OpenSqliteSource(const QString& path) {
    return std::make_unique<SqliteSource>(path);
}

} // namespace ado

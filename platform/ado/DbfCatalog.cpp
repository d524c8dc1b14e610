#include "platform/ado/DbfCatalog.h"

#include "platform/ado/DbfFields.h"
#include "platform/ado/DbfVirtualTable.h"
#include "platform/ado/SqlFunctions.h"
#include "platform/ado/SqlText.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Format.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <array>
#include <charconv>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ado {

namespace {

using dbase::FieldType;

FileStamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<quint64>(st.st_ino)};
}

bool isVisualFoxPro(dbase::TableKind kind) {
    return kind == dbase::TableKind::VisualFoxPro || kind == dbase::TableKind::VisualFoxProAuto ||
           kind == dbase::TableKind::VisualFoxProVar;
}

// The characters of the bytes 0x80 to 0xFF as the table reads them, through a
// character field of its own (so that the collation and the values agree);
// false when the table has no such field.
bool upperHalfOf(const dbase::DbfTable& table, std::array<char32_t, 128>& chars) {
    for (int f = 0; f < table.fieldCount(); ++f) {
        const dbase::FieldDef& def = table.field(f);
        if (def.type != FieldType::Character || def.binary || def.system || def.length < 1) continue;
        std::string bytes(static_cast<size_t>(def.length), ' ');
        for (int b = 0x80; b < 0x100; ++b) {
            bytes[0] = static_cast<char>(b);
            const QString text = table.decode(f, bytes.data()).toString();
            chars[static_cast<size_t>(b - 0x80)] = text.isEmpty() ? char32_t(b) : char32_t(text[0].unicode());
        }
        return true;
    }
    return false;
}

QString normalisedReference(const QString& reference) {
    QString ref = reference.trimmed();
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (ref.contains(QLatin1String("//")))
        ref.replace(QLatin1String("//"), QLatin1String("/"));
    return ref;
}

} // namespace

DbfCatalog::DbfCatalog(sqlite3* db, QString folder, std::function<void(const QString&)> execInternal)
    : m_db(db), m_execInternal(std::move(execInternal)), m_folder(std::move(folder)) {
    sqlite3_create_module_v2(m_db, "tallyon_dbf", &DbfModule(), this, nullptr);
}

DbfCatalog::~DbfCatalog() = default;

DbfEntry* DbfCatalog::entry(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->get();
}

QString DbfCatalog::findTable(const QString& reference) const {
    QString ref = normalisedReference(reference);
    if (ref.isEmpty() || ref == QLatin1String("/"))
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("A statement names no table where one is needed."));
    QString path = ref.startsWith(QLatin1Char('/')) ? ref : m_folder + ref;
    const QString fileName = path.section(QLatin1Char('/'), -1);
    if (!fileName.contains(QLatin1Char('.'))) path += QStringLiteral(".dbf");
    QString found = os::ResolvePathNoCase(path);
    if (!QFileInfo(found).isFile()) found.clear();
    if (found.isEmpty())
        throw vb::VbError(err::ProviderError,
                          QStringLiteral("File '%1' does not exist.").arg(reference.trimmed()));
    return found;
}

ResolvedTable DbfCatalog::resolve(const QString& reference) {
    return resolveEntry(reference).resolved;
}

bool DbfCatalog::settled(const DbfEntry& e) const {
    timespec now{}, tick{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const FileStamp current = stampOf(e.path);
    if (current != e.stamp || current.size < 0) return false;
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const bool wholeMilliseconds = current.mtimeNs % 1000000 == 0;
    const qint64 margin =
        wholeMilliseconds ? 2000000000 : 2 * (tick.tv_sec * 1000000000 + tick.tv_nsec) + 1000000;
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec - current.mtimeNs > margin;
}

DbfEntry& DbfCatalog::resolveEntry(const QString& reference) {
    const QString path = findTable(reference);
    QString key = QFileInfo(path).canonicalFilePath();
    if (key.isEmpty()) key = path;
    const FileStamp stamp = stampOf(path);
    const auto it = m_byPath.find(key);
    if (it != m_byPath.end()) {
        DbfEntry& e = **it;
        if (stamp == e.stamp) return e;
        // Changed on disk by someone else: read it afresh under the same name.
        const QString sqlName = e.sqlName;
        drop(e);
        m_byPath.erase(it);
        auto fresh = open(key, m_nextId++, sqlName);
        return *fresh;
    }
    auto entry = open(key, m_nextId, SqliteName(QStringLiteral("dbf_%1").arg(m_nextId)));
    ++m_nextId;
    return *entry;
}

std::shared_ptr<DbfEntry> DbfCatalog::open(const QString& path, int id, const QString& sqlName) {
    auto e = std::make_shared<DbfEntry>();
    e->id = id;
    e->path = path;
    e->name = QFileInfo(path).fileName();
    e->sqlName = sqlName;
    e->alias = QFileInfo(path).completeBaseName();
    e->writable = ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    if (e->writable) {
        try {
            e->table = dbase::DbfTable::open(path, dbase::DbfTable::Mode::ReadWrite);
        } catch (const vb::VbError&) {
            e->writable = false;
        }
    }
    if (!e->table) e->table = dbase::DbfTable::open(path, dbase::DbfTable::Mode::ReadOnly);
    std::array<char32_t, 128> upperHalf{};
    const bool known = upperHalfOf(*e->table, upperHalf);
    e->collation = RegisterMachineCollation(m_db, e->table->codePage(), known ? upperHalf.data() : nullptr);
    const bool vfp = isVisualFoxPro(e->table->kind());
    QSet<QString> used;
    for (int f = 0; f < e->table->fieldCount(); ++f) {
        const dbase::FieldDef& def = e->table->field(f);
        if (def.system) continue;
        DbfColumn c;
        c.field = f;
        c.type = def.type;
        c.offset = def.offset;
        c.length = def.length;
        c.decimals = def.decimals;
        switch (def.type) {
        case FieldType::Character:
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Date:
        case FieldType::Logical:
            c.viaValue = def.nullable;
            break;
        case FieldType::Integer:
        case FieldType::Currency:
            c.viaValue = def.nullable || !vfp || def.length < (def.type == FieldType::Integer ? 4 : 8);
            break;
        case FieldType::Double:
            c.viaValue = def.nullable || !vfp || def.length < 8;
            break;
        default:
            c.viaValue = true;
        }
        c.orderable = !c.viaValue;
        e->columns.push_back(c);
        // A table that names two fields alike (it happens) stays readable: the
        // later ones are told apart by a number.
        QString name = def.name;
        for (int n = 2; used.contains(name.toUpper()); ++n)
            name = def.name + QStringLiteral("_%1").arg(n);
        used.insert(name.toUpper());
        e->resolved.columns.push_back({name, def.type == FieldType::Character ||
                                                 def.type == FieldType::Varchar ||
                                                 (def.type == FieldType::Memo && !def.binary)});
    }
    e->resolved.sqlName = QStringLiteral("temp.") + sqlName;
    e->resolved.defaultAlias = e->alias;
    e->resolved.displayName = e->name;
    e->resolved.collation = e->collation;
    e->stamp = stampOf(path);
    m_byId.insert(id, e);
    m_byPath.insert(path, e);
    try {
        m_execInternal(
            QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING tallyon_dbf(%2)").arg(sqlName).arg(id));
    } catch (...) {
        m_byId.remove(id);
        m_byPath.remove(path);
        throw;
    }
    return e;
}

void DbfCatalog::drop(const DbfEntry& entry) {
    const int id = entry.id;
    try {
        m_execInternal(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(entry.sqlName));
    } catch (const vb::VbError&) {
        // The old table goes with the connection at the latest.
    }
    m_byId.remove(id);
}

void DbfCatalog::afterWrite() {
    for (const auto& e : std::as_const(m_byId)) {
        if (!e->written) continue;
        e->written = false;
        e->stamp = stampOf(e->path);
    }
}

void DbfCatalog::flush() {
    for (const auto& e : std::as_const(m_byId)) {
        if (!e->unsynced) continue;
        e->unsynced = false;
        e->table->flush();
    }
}

} // namespace ado

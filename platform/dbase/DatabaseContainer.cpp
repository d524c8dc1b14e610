#include "platform/dbase/DatabaseContainer.h"

#include "platform/dbase/PositionedFile.h"
#include "platform/dbase/SharedTable.h"
#include "platform/vb/VbError.h"

namespace dbase {

DatabaseContainer DatabaseContainer::open(const QString& path) {
    auto fail = [&](const QString& what) {
        vb::Raise(err::InvalidFormat, QStringLiteral("%1 is not a database container: %2").arg(path, what),
                  QStringLiteral("dbase"));
    };
    {
        PositionedFile file;
        file.open(path, false);
        char flags = 0;
        if (!file.readExactly(28, &flags, 1)) fail(QStringLiteral("it is shorter than a table header"));
        if (!(static_cast<unsigned char>(flags) & 0x04))
            fail(QStringLiteral("its header does not mark a container"));
    }
    auto table = SharedTable::open(path, SharedTable::Access::ReadOnly);
    const DbfTable& schema = table->schema();
    struct Wanted {
        const char* name;
        FieldType type;
    };
    const Wanted wanted[] = {{"OBJECTID", FieldType::Integer},
                             {"PARENTID", FieldType::Integer},
                             {"OBJECTTYPE", FieldType::Character},
                             {"OBJECTNAME", FieldType::Character}};
    int index[4];
    for (int i = 0; i < 4; ++i) {
        index[i] = schema.fieldIndex(QLatin1String(wanted[i].name));
        if (index[i] < 0 || schema.field(index[i]).type != wanted[i].type)
            fail(QStringLiteral("it has no field %1 of its type").arg(QLatin1String(wanted[i].name)));
    }
    DatabaseContainer dbc;
    dbc.m_path = path;
    bool database = false;
    SharedTable::Record r;
    const std::uint32_t count = table->recordCount();
    for (std::uint32_t rec = 0; rec < count && table->read(rec, r); ++rec) {
        if (r.isDeleted()) continue;
        const QString type = table->value(r, index[2]).toString().trimmed();
        const QString name = table->value(r, index[3]).toString().trimmed();
        if (type.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0) database = true;
        if (type.compare(QLatin1String("Table"), Qt::CaseInsensitive) == 0) dbc.m_tables << name;
    }
    if (!database) fail(QStringLiteral("it holds no database object"));
    return dbc;
}

bool DatabaseContainer::hasTable(const QString& name) const {
    return m_tables.contains(name, Qt::CaseInsensitive);
}

} // namespace dbase

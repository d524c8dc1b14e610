/*
 * Turns a table's records into the sorted-tag file beside it, and patches single header bytes of
 * the table in place. BuildStructuralIndex first parses every tag expression against the open
 * table, then hands CompoundIndex::write a callback that computes one tag's keys, and last marks
 * the header through SetTableFlags.
 */
#include "platform/dbase/IndexedTable.h"

#include "platform/dbase/Bytes.h"
#include "platform/dbase/CompoundIndex.h"
#include "platform/dbase/KeyExpression.h"
#include "platform/dbase/PositionedFile.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace dbase {
namespace {

// The last letter of the suffix decides the case: "A.B.DBF" gives "A.B.CDX", while "a.dbc" gives
// "a.dcx". Inner dots of the name stay.
QString indexPathOf(const QString& tablePath) {
    const QFileInfo info(tablePath);
    const bool container = info.suffix().compare(QLatin1String("dbc"), Qt::CaseInsensitive) == 0;
    const bool upper = !info.suffix().isEmpty() && info.suffix().back().isUpper();
    QString ext = container ? QStringLiteral("dcx") : QStringLiteral("cdx");
    if (upper) ext = ext.toUpper();
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + ext);
}

} // namespace

void BuildStructuralIndex(const QString& tablePath, const std::vector<TagSpec>& tags) {
    std::vector<CdxTagBuild> builds;
    std::vector<KeyExpression> keys;
    {
        // The block ends the life of the table handle and the index file object before
        // SetTableFlags opens the table for writing.
        auto table = DbfTable::open(tablePath);
        for (const TagSpec& spec : tags) {
            KeyExpression key(spec.expression, *table);
            // The check comes before file.create, so a refused tag leaves an existing index
            // untouched.
            if (!key.evaluable())
                vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("Cannot index %1 on %2: %3")
                                                             .arg(tablePath, spec.expression, key.problem()));
            CdxTagBuild b;
            b.name = spec.name;
            b.expression = spec.expression;
            b.candidate = spec.candidate;
            b.keyLength = spec.keyLength > 0 ? spec.keyLength : key.maxLength();
            b.pad = key.padByte();
            builds.push_back(b);
            keys.push_back(std::move(key));
        }
        PositionedFile file;
        file.create(indexPathOf(tablePath));
        // The callback's t picks from keys and builds alike, so both vectors must keep the order
        // of the tags. Record numbers count from 1.
        CompoundIndex::write(file, builds, [&](std::size_t t) {
            std::vector<CdxEntry> entries;
            entries.reserve(table->recordCount());
            for (std::uint32_t r = 0; r < table->recordCount(); ++r)
                entries.push_back({keys[t].evaluate(table->recordData(r), builds[t].keyLength), r + 1});
            return entries;
        });
    }
    // Marked last, so a failed write does not set the flag.
    SetTableFlags(tablePath, 0x01);
}

void SetTableFlags(const QString& tablePath, std::uint8_t flags) {
    PositionedFile file;
    file.open(tablePath, true);
    char b = 0;
    if (!file.readExactly(28, &b, 1))
        vb::Raise(err::InvalidFormat, QStringLiteral("%1 is not a valid table").arg(tablePath));
    // Bits are only added: 0x02 with 0x01 gives 0x03.
    b = char(b | flags);
    file.writeAt(28, &b, 1);
}

void SetDatabaseBacklink(const QString& tablePath, const QByteArray& containerPath) {
    PositionedFile file;
    file.open(tablePath, true);
    char prefix[32];
    if (!file.readExactly(0, prefix, 32))
        vb::Raise(err::InvalidFormat, QStringLiteral("%1 is not a valid table").arg(tablePath));
    const std::uint32_t headerLength = detail::le16(prefix + 8);
    // the backlink takes the last 263 bytes of a Visual FoxPro header
    if (headerLength < 32 + 263 + 1 || containerPath.size() > 263)
        vb::Raise(vb::err::InvalidProcedureCall,
                  QStringLiteral("The table %1 has no room for the path of its database").arg(tablePath));
    QByteArray link = containerPath;
    link.append(QByteArray(263 - link.size(), '\0'));
    // With two fields the header is 32 + 64 + 1 + 263 = 360 bytes, and the link starts at 97.
    file.writeAt(headerLength - 263, link.constData(), 263);
}

} // namespace dbase

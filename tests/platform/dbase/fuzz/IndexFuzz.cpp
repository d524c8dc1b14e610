// libFuzzer target for shared tables with their compound index: an input is a
// table, its index and its memo file. Bytes 0 to 3 give the table's length and
// bytes 4 to 7 the index's (little-endian), then come the table's bytes, the
// index's and the memo's. The table is opened for writing, checked, every tag
// searched and walked; when it may be written, records are appended, rewritten,
// deleted and recalled. Only VbError may come out, and a table whose check
// found nothing wrong must still check clean after our changes.

#include "platform/dbase/CompoundIndex.h"
#include "platform/dbase/SharedTable.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString workFolder() {
    static QString folder = [] {
        QByteArray base = QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp";
        QByteArray pattern = base + "/tallyon-cdx-fuzz-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        if (!made) std::abort();
        return QString::fromLocal8Bit(made);
    }();
    return folder;
}

void writeFile(const QString& path, const char* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(data, qint64(size));
}

std::size_t lengthAt(const std::uint8_t* p) {
    return std::size_t(p[0]) | std::size_t(p[1]) << 8 | std::size_t(p[2]) << 16 | std::size_t(p[3]) << 24;
}

bool clean(dbase::SharedTable& t) {
    try {
        return t.check().isEmpty();
    } catch (const vb::VbError&) {
        return false;
    }
}

// Reads the table the ways a reader does.
void readAll(dbase::SharedTable& t) {
    const std::uint32_t count = std::min<std::uint32_t>(t.recordCount(), 500);
    dbase::SharedTable::Record r;
    for (int tag = 0; tag < t.tagCount(); ++tag) {
        try {
            std::uint32_t seen = 0;
            t.scanInOrder(tag, true, [&](std::uint32_t) { return ++seen < 5000; });
            for (std::uint32_t rec = 0; rec < count && rec < 50; ++rec)
                if (t.read(rec, r) && t.keyExpression(tag).evaluable())
                    t.seek(tag, t.keyOf(tag, r), true, 10);
        } catch (const vb::VbError&) {
        }
    }
    for (std::uint32_t rec = 0; rec < count; ++rec) {
        if (!t.read(rec, r)) break;
        for (int f = 0; f < t.schema().fieldCount(); ++f) {
            try {
                (void)t.value(r, f);
            } catch (const vb::VbError&) {
            }
        }
    }
    t.release();
}

// Appends records made from the first ones, rewrites some, deletes and recalls.
void change(dbase::SharedTable& t, std::uint8_t seed) {
    dbase::SharedTable::Record r;
    const std::uint32_t count = t.recordCount();
    for (int i = 0; i < 40; ++i) {
        try {
            if (count == 0 || !t.read(std::uint32_t(i) % count, r)) r = t.newRecord();
            for (int f = 0; f < t.schema().fieldCount(); ++f) {
                if ((seed + i + f) % 3 != 0) continue;
                const dbase::FieldDef& def = t.schema().field(f);
                switch (def.type) {
                case dbase::FieldType::Character:
                case dbase::FieldType::Varchar:
                    t.setValue(r, f, QStringLiteral("k%1").arg((seed * 7 + i) % 23));
                    break;
                case dbase::FieldType::Date:
                    t.setValue(r, f, QDate(2020, 1, 1).addDays((seed + i * 13) % 400));
                    break;
                case dbase::FieldType::DateTime:
                    t.setValue(r, f, QDateTime(QDate(2020, 1, 1).addDays(i), QTime(1, 2, 3), Qt::UTC));
                    break;
                case dbase::FieldType::Logical:
                    t.setValue(r, f, i % 2 == 0);
                    break;
                case dbase::FieldType::Memo:
                    t.setValue(r, f, QStringLiteral("memo %1").arg(i).repeated(1 + i % 5));
                    break;
                case dbase::FieldType::NullFlags:
                case dbase::FieldType::General:
                case dbase::FieldType::Picture:
                case dbase::FieldType::Varbinary:
                    break;
                default:
                    t.setValue(r, f, double(1000 + i + seed));
                }
            }
            if (i % 4 == 3 && count > 0) {
                const std::uint32_t at = (std::uint32_t(i) * 31u + seed) % count;
                r.setDeleted(i % 8 == 3);
                t.write(at, r);
            } else {
                t.append(r);
            }
            if (i % 16 == 15) t.release();
        } catch (const vb::VbError&) {
            // refused or damaged: what was written must still be right
        }
    }
    try {
        t.release();
    } catch (const vb::VbError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const char* body = reinterpret_cast<const char*>(data + 8);
    const std::size_t rest = size - 8;
    const std::size_t dbfLength = std::min(lengthAt(data), rest);
    const std::size_t cdxLength = std::min(lengthAt(data + 4), rest - dbfLength);

    const QString dir = workFolder();
    const QString table = dir + QStringLiteral("/t.dbf");
    QFile::remove(dir + QStringLiteral("/t.dbf-journal"));
    writeFile(table, body, dbfLength);
    writeFile(dir + QStringLiteral("/t.cdx"), body + dbfLength, cdxLength);
    writeFile(dir + QStringLiteral("/t.fpt"), body + dbfLength + cdxLength, rest - dbfLength - cdxLength);

    dbase::LockRetry once;
    once.moreTries = 0;
    std::unique_ptr<dbase::SharedTable> t;
    try {
        t = dbase::SharedTable::open(table, dbase::SharedTable::Access::ReadWrite, once);
    } catch (const vb::VbError&) {
        return 0;
    }
    try {
        readAll(*t);
    } catch (const vb::VbError&) {
    }
    const bool wasClean = t->hasIndex() && clean(*t);
    if (!t->writeRefusal().isEmpty()) return 0;
    change(*t, data[0]);
    if (wasClean && !clean(*t)) {
        std::fprintf(stderr, "a clean table no longer checks clean:\n%s\n",
                     qPrintable(t->check().join('\n')));
        std::abort();
    }
    return 0;
}

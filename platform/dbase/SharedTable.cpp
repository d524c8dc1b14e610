#include "platform/dbase/SharedTable.h"

#include "platform/dbase/CodePage.h"
#include "platform/dbase/DbfFile.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/VbError.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace dbase {
namespace {

using detail::be32;
using detail::le16;
using detail::le32;
using detail::putBe32;
using detail::putLe16;
using detail::putLe32;

using detail::kSource;
using detail::MemoFile;
constexpr std::uint32_t kMemoHeader = 512;
constexpr std::uint32_t kLargestMemo = 256u << 20;

// A file beside the table: its name with another extension, found without regard to case.
QString sibling(const QString& tablePath, const QString& extension) {
    const QFileInfo info(tablePath);
    const QString name = info.completeBaseName() + QLatin1Char('.') + extension;
    return os::FindFileNoCase(info.absolutePath(), name);
}

} // namespace

std::unique_ptr<SharedTable> SharedTable::open(const QString& path, Access access, const LockRetry& retry) {
    std::unique_ptr<SharedTable> t(new SharedTable);
    t->m_path = path;
    t->m_access = access;
    t->m_retry = retry;
    const bool writable = access == Access::ReadWrite;
    t->m_table.open(path, writable);
    char prefix[32];
    if (!t->m_table.readExactly(0, prefix, sizeof prefix))
        vb::Raise(err::InvalidFormat,
                  QStringLiteral("%1 is not a valid table: it is shorter than a table header").arg(path),
                  kSource);
    t->m_headerLength = le16(prefix + 8);
    QByteArray header(qsizetype(std::max<std::uint32_t>(t->m_headerLength, 32)), '\0');
    header.resize(qsizetype(t->m_table.readAt(0, header.data(), std::size_t(header.size()))));
    t->m_schema = DbfTable::fromHeader(path, header);
    t->m_recordLength = std::uint32_t(t->m_schema->recordLength());
    t->m_foxFamily = detail::isFoxProKind(t->m_schema->kind());
    t->m_codec = std::make_unique<TextCodec>(t->m_schema->codePage());
    const bool container = QFileInfo(path).suffix().compare(QLatin1String("dbc"), Qt::CaseInsensitive) == 0;

    bool hasMemo = false;
    for (int f = 0; f < t->m_schema->fieldCount(); ++f)
        hasMemo = hasMemo || t->memoField(f);
    if (hasMemo) {
        const QString memo = sibling(path, container ? QStringLiteral("dct") : QStringLiteral("fpt"));
        if (memo.isEmpty())
            vb::Raise(vb::err::FileNotFound,
                      QStringLiteral("The memo file of the table %1 is missing").arg(path), kSource);
        t->m_memo.open(memo, writable);
        char h[8];
        if (!t->m_memo.readExactly(0, h, sizeof h) || t->m_memo.size() < kMemoHeader)
            vb::Raise(err::InvalidFormat,
                      QStringLiteral("The memo file %1 is damaged: it is shorter than its header").arg(memo),
                      kSource);
        t->m_memoBlockSize =
            std::uint32_t(static_cast<unsigned char>(h[6]) << 8 | static_cast<unsigned char>(h[7]));
        if (t->m_memoBlockSize == 0)
            vb::Raise(err::InvalidFormat,
                      QStringLiteral("The memo file %1 is damaged: its block size is 0").arg(memo), kSource);
    }

    if (static_cast<unsigned char>(prefix[28]) & 0x01) {
        const QString index = sibling(path, container ? QStringLiteral("dcx") : QStringLiteral("cdx"));
        if (index.isEmpty())
            vb::Raise(vb::err::FileNotFound,
                      QStringLiteral("The structural index of the table %1 is missing").arg(path), kSource);
        t->m_indexFile.open(index, writable);
        t->m_index = std::make_unique<CompoundIndex>(t->m_indexFile);
    }
    t->m_journal = std::make_unique<TableJournal>(path + QStringLiteral("-journal"));
    // A writer that died halfway is undone before anything is read.
    if (writable) t->lockHeader();
    if (t->m_index) {
        t->lockIndex(false);
        t->m_index->load();
        for (int i = 0; i < t->tagCount(); ++i) {
            const CdxTag& tag = t->tag(i);
            KeyExpression key(tag.expression, *t->m_schema);
            t->m_index->setPad(i, key.padByte());
            QString why;
            if (tag.unique())
                why = QStringLiteral("it keeps only the first record of each key");
            else if (tag.hasFilter())
                why = QStringLiteral("it has the condition %1").arg(tag.filter);
            else if (tag.descending)
                why = QStringLiteral("it is descending");
            else if (tag.collated)
                why = QStringLiteral("it sorts by a collating sequence");
            else if (!key.evaluable())
                why = key.problem();
            else if (key.kind() == KeyKind::Character
                         ? (key.variableLength() ? tag.keyLength > key.maxLength()
                                                 : tag.keyLength != key.maxLength())
                         : tag.keyLength != key.maxLength() &&
                               !(key.kind() == KeyKind::Integer && tag.keyLength == 8))
                why = QStringLiteral("its keys are %1 bytes long where the expression gives %2")
                          .arg(tag.keyLength)
                          .arg(key.maxLength());
            if (!why.isEmpty() && t->m_refusal.isEmpty())
                t->m_refusal = QStringLiteral("its index tag %1 (%2) cannot be kept: %3")
                                   .arg(tag.name, tag.expression, why);
            t->m_keys.push_back(std::move(key));
        }
    }
    t->release();
    return t;
}

SharedTable::~SharedTable() {
    try {
        if (m_access == Access::ReadWrite && m_journal) {
            // an empty journal goes, under the header lock so that no other writer is using it
            if (m_table.tryLock(kHeaderLockByte, true)) {
                m_journal->close();
                m_table.unlock(kHeaderLockByte);
            }
        }
        release();
    } catch (const vb::VbError&) {
    }
}

void SharedTable::refuse(const QString& what) const {
    vb::Raise(err::InvalidFormat, QStringLiteral("The table %1 cannot be written: %2").arg(m_path, what),
              kSource);
}

std::array<PositionedFile*, TableJournal::kFiles> SharedTable::files() {
    return {&m_table, m_memo.isOpen() ? &m_memo : nullptr, m_indexFile.isOpen() ? &m_indexFile : nullptr};
}

std::uint32_t SharedTable::recordCount() const {
    // nobody else appends while we hold the header lock; our own appends wait in the batch
    if (m_headerLocked) return le32(m_header.data() + 4) + std::uint32_t(m_batch.appended.size());
    char count[4];
    if (!m_table.readExactly(4, count, 4)) return 0;
    return le32(count);
}

SharedTable::Record SharedTable::newRecord() const {
    Record r;
    r.m_bytes.resize(m_recordLength);
    m_schema->blankRecord(r.m_bytes.data());
    return r;
}

const SharedTable::Record* SharedTable::pending(std::uint32_t record) const {
    if (!m_batch.open) return nullptr;
    if (record >= m_batch.firstAppend && record - m_batch.firstAppend < m_batch.appended.size())
        return &m_batch.appended[record - m_batch.firstAppend];
    auto it = m_batch.rewritten.find(record);
    return it == m_batch.rewritten.end() ? nullptr : &it->second;
}

bool SharedTable::read(std::uint32_t record, Record& out) const {
    if (const Record* p = pending(record)) {
        out = *p;
        return true;
    }
    out.m_memos.clear();
    out.m_bytes.resize(m_recordLength);
    return m_table.readExactly(recordOffset(record), out.m_bytes.data(), m_recordLength);
}

std::uint32_t SharedTable::readRange(std::uint32_t first, std::uint32_t count,
                                     std::vector<char>& bytes) const {
    bytes.resize(std::size_t(count) * m_recordLength);
    std::uint32_t got =
        std::uint32_t(m_table.readAt(recordOffset(first), bytes.data(), bytes.size()) / m_recordLength);
    if (m_batch.open) {
        // what the batch holds stands over what the file holds
        for (std::uint32_t i = 0; i < count; ++i)
            if (const Record* p = pending(first + i)) {
                std::memcpy(bytes.data() + std::size_t(i) * m_recordLength, p->data(), m_recordLength);
                got = std::max(got, i + 1);
            }
    }
    return got;
}

bool SharedTable::deletedMark(std::uint32_t record) const {
    if (const Record* p = pending(record)) return p->isDeleted();
    char mark = ' ';
    return !m_table.readExactly(recordOffset(record), &mark, 1) || mark == '*';
}

bool SharedTable::memoField(int field) const {
    const FieldDef& f = m_schema->field(field);
    return f.type == FieldType::Memo || f.type == FieldType::General || f.type == FieldType::Picture ||
           (f.type == FieldType::Double && !detail::isVfp(std::uint8_t(m_schema->kind())));
}

std::uint32_t SharedTable::memoPointer(const char* record, int field) const {
    const FieldDef& f = m_schema->field(field);
    const char* p = record + f.offset;
    if (f.length == 4) return le32(p);
    std::uint64_t v = 0;
    for (int i = 0; i < f.length; ++i)
        if (p[i] >= '0' && p[i] <= '9')
            v = std::min<std::uint64_t>(v * 10 + std::uint64_t(p[i] - '0'), 0xFFFFFFFFull);
    return std::uint32_t(v);
}

void SharedTable::setMemoPointer(char* record, int field, std::uint32_t block) const {
    const FieldDef& f = m_schema->field(field);
    char* p = record + f.offset;
    if (f.length == 4) {
        putLe32(p, block);
        return;
    }
    std::memset(p, ' ', std::size_t(f.length));
    if (block == 0) return;
    const QByteArray digits = QByteArray::number(block);
    std::memcpy(p + f.length - std::min<qsizetype>(digits.size(), f.length), digits.constData(),
                std::size_t(std::min<qsizetype>(digits.size(), f.length)));
}

QByteArray SharedTable::readMemo(std::uint32_t block, std::uint32_t* type) const {
    if (block == 0) return {};
    if (!m_memo.isOpen() || m_memoBlockSize == 0)
        vb::Raise(err::InvalidFormat, QStringLiteral("The table %1 has no memo file to read").arg(m_path),
                  kSource);
    const std::uint64_t offset = std::uint64_t(block) * m_memoBlockSize;
    char h[8];
    if (offset < kMemoHeader || !m_memo.readExactly(offset, h, 8))
        vb::Raise(err::InvalidFormat,
                  QStringLiteral("The memo file %1 is damaged: memo block %2 lies outside it")
                      .arg(m_memo.path())
                      .arg(block),
                  kSource);
    const std::uint32_t length = be32(h + 4);
    if (type) *type = be32(h);
    if (length > kLargestMemo || offset + 8 + length > m_memo.size())
        vb::Raise(err::InvalidFormat,
                  QStringLiteral("The memo file %1 is damaged: memo block %2 runs past its end")
                      .arg(m_memo.path())
                      .arg(block),
                  kSource);
    QByteArray bytes(qsizetype(length), '\0');
    if (!m_memo.readExactly(offset + 8, bytes.data(), length))
        vb::Raise(err::InvalidFormat,
                  QStringLiteral("The memo file %1 is damaged: memo block %2 is cut short")
                      .arg(m_memo.path())
                      .arg(block),
                  kSource);
    return bytes;
}

QVariant SharedTable::valueIn(const char* bytes, int field) const {
    return m_schema->valueIn(bytes, field);
}

QVariant SharedTable::value(const Record& record, int field) const {
    if (!memoField(field)) return m_schema->valueIn(record.data(), field);
    QByteArray bytes;
    std::uint32_t type = MemoFile::kText;
    auto pending = record.m_memos.find(field);
    if (pending != record.m_memos.end())
        bytes = pending->second;
    else
        bytes = readMemo(memoPointer(record.data(), field), &type);
    if (bytes.isEmpty()) return {};
    const FieldDef& f = m_schema->field(field);
    if (f.type == FieldType::Memo && !f.binary && type == MemoFile::kText)
        return m_codec->decode(bytes.constData(), bytes.size());
    return bytes;
}

void SharedTable::setValue(Record& record, int field, const QVariant& value) const {
    if (!memoField(field)) {
        m_schema->encodeIn(record.data(), field, value);
        return;
    }
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.isValid() && !value.isNull())
        bytes = m_codec->encode(value.toString());
    record.m_memos[field] = bytes;
}

QByteArray SharedTable::keyOf(int tag, const Record& record) const {
    const KeyExpression& key = m_keys[std::size_t(tag)];
    if (!key.evaluable()) refuse(m_refusal);
    return key.evaluate(record.data(), this->tag(tag).keyLength);
}

QByteArray SharedTable::keyOfValue(int tag, const QVariant& value) const {
    const CdxTag& t = this->tag(tag);
    switch (m_keys[std::size_t(tag)].kind()) {
    case KeyKind::Numeric:
        return NumericKey(value.toDouble());
    case KeyKind::Integer:
        return t.keyLength == 4 ? IntegerKey(value.toInt()) : NumericKey(value.toDouble());
    case KeyKind::Date:
        return DateKey(value.toDate());
    default:
        return CharacterKey(m_codec->encode(value.toString()), t.keyLength);
    }
}

std::vector<std::uint32_t> SharedTable::seek(int tag, const QByteArray& key, bool withDeleted,
                                             std::size_t limit) {
    std::vector<std::uint32_t> found;
    if (!m_index || tag < 0 || tag >= tagCount() || limit == 0) return found;
    if (m_indexLock == 0) lockIndex(false);
    const std::uint32_t count = recordCount();
    m_index->scanFrom(tag, key, 0, [&](const char* k, std::uint32_t recno) {
        if (std::memcmp(k, key.constData(),
                        std::size_t(std::min<qsizetype>(key.size(), this->tag(tag).keyLength))) != 0)
            return false;
        const std::uint32_t record = recno - 1;
        if (record >= count) return true; // another program's append not yet counted
        if (!withDeleted && deletedMark(record)) return true;
        found.push_back(record);
        return found.size() < limit;
    });
    return found;
}

void SharedTable::scanInOrder(int tag, bool withDeleted, const std::function<bool(std::uint32_t)>& visit) {
    if (!m_index || tag < 0 || tag >= tagCount()) return;
    if (m_indexLock == 0) lockIndex(false);
    const std::uint32_t count = recordCount();
    std::vector<std::uint32_t> records;
    m_index->scanAll(tag, [&](const char*, std::uint32_t recno) {
        if (recno - 1 < count) records.push_back(recno - 1);
        return true;
    });
    for (std::uint32_t record : records) {
        if (!withDeleted && deletedMark(record)) continue;
        if (!visit(record)) return;
    }
}

void SharedTable::acquire(std::uint64_t byte, PositionedFile& file, bool exclusive, std::int32_t error,
                          const QString& what) {
    bool waiting = false;
    for (int attempt = 0;; ++attempt) {
        if (file.tryLock(byte, exclusive)) {
            if (waiting) file.unlock(kWaitingByte);
            return;
        }
        if (attempt >= m_retry.moreTries) break;
        if (!waiting) waiting = file.tryLock(kWaitingByte, false); // a holder of ours then gives way
        std::this_thread::sleep_for(std::chrono::milliseconds(m_retry.waitMs));
    }
    if (waiting) file.unlock(kWaitingByte);
    vb::Raise(error, what, kSource);
}

void SharedTable::lockHeader() {
    if (m_headerLocked) return;
    acquire(kHeaderLockByte, m_table, m_access == Access::ReadWrite, err::FileInUse,
            QStringLiteral("File is in use by another user: %1").arg(m_path));
    m_headerLocked = true;
    m_indexCounted = false;
    m_journal->revalidate();
    if (m_access == Access::ReadWrite) recover();
    readLockedState();
}

void SharedTable::readLockedState() {
    // What no other writer changes while we hold the header lock: the header and the table's size.
    m_header.fill('\0');
    m_table.readAt(0, m_header.data(), m_header.size());
    m_tableSize = m_table.size();
}

void SharedTable::lockIndex(bool exclusive) {
    if (!m_index) return;
    exclusive = exclusive && m_access == Access::ReadWrite;
    const int want = exclusive ? 2 : 1;
    if (m_indexLock >= want) return;
    acquire(kIndexLockByte, m_indexFile, exclusive, err::FileInUse,
            QStringLiteral("File is in use by another user: %1").arg(m_indexFile.path()));
    if (m_indexLock == 0) m_index->resumeCache(); // or a fresh view of what others wrote
    m_indexLock = want;
}

void SharedTable::lockRecord(std::uint32_t record) {
    if (m_recordLocks.count(record)) return;
    acquire(RecordLockByte(record), m_table, m_access == Access::ReadWrite, err::RecordInUse,
            QStringLiteral("Record is in use by another user: record %1 of %2").arg(record + 1).arg(m_path));
    m_recordLocks.insert(record);
}

bool SharedTable::othersWaiting() const {
    const bool holding = m_headerLocked || m_indexLock || m_memoLocked || !m_recordLocks.empty();
    return holding && (m_table.lockedElsewhere(kWaitingByte) || m_memo.lockedElsewhere(kWaitingByte) ||
                       m_indexFile.lockedElsewhere(kWaitingByte));
}

void SharedTable::release() {
    commit();
    for (std::uint32_t record : m_recordLocks)
        m_table.unlock(RecordLockByte(record));
    m_recordLocks.clear();
    if (m_memoLocked) m_memo.unlock(kMemoLockByte);
    m_memoLocked = false;
    m_memoNext = 0;
    if (m_index) {
        if (m_indexLock)
            m_index->suspendCache();
        else
            m_index->dropCache();
    }
    if (m_indexLock) m_indexFile.unlock(kIndexLockByte);
    m_indexLock = 0;
    if (m_headerLocked) m_table.unlock(kHeaderLockByte);
    m_headerLocked = false;
}

void SharedTable::recover() {
    if (!QFileInfo::exists(m_journal->path())) return;
    lockIndex(true);
    if (m_memo.isOpen() && !m_memoLocked) {
        acquire(kMemoLockByte, m_memo, true, err::FileInUse,
                QStringLiteral("File is in use by another user: %1").arg(m_memo.path()));
        m_memoLocked = true;
    }
    if (TableJournal::recover(m_journal->path(), files()) && m_index) m_index->dropCache();
}

void SharedTable::ensureWritable() {
    if (m_access != Access::ReadWrite)
        vb::Raise(err::ReadOnly, QStringLiteral("Cannot update. The table %1 is open read-only.").arg(m_path),
                  kSource);
    if (!m_refusal.isEmpty()) refuse(m_refusal);
}

void SharedTable::placeMemos(Record& record, QByteArray& blocks, std::uint32_t& nextFree) {
    for (auto& [field, bytes] : record.m_memos) {
        if (bytes.isEmpty()) {
            setMemoPointer(record.data(), field, 0);
            continue;
        }
        if (!m_memo.isOpen()) refuse(QStringLiteral("it has no memo file"));
        const std::uint64_t total = 8 + std::uint64_t(bytes.size());
        const std::uint64_t count = (total + m_memoBlockSize - 1) / m_memoBlockSize;
        if (std::uint64_t(nextFree) + count > 0xFFFFFFFFull)
            vb::Raise(vb::err::DiskFull, QStringLiteral("The memo file %1 is full").arg(m_memo.path()),
                      kSource);
        const qsizetype at = blocks.size();
        blocks.resize(at + qsizetype(count * m_memoBlockSize), '\0');
        const FieldDef& f = m_schema->field(field);
        putBe32(blocks.data() + at, f.type == FieldType::Memo      ? MemoFile::kText
                                    : f.type == FieldType::Picture ? MemoFile::kPicture
                                                                   : MemoFile::kObject);
        putBe32(blocks.data() + at + 4, std::uint32_t(bytes.size()));
        std::memcpy(blocks.data() + at + 8, bytes.constData(), std::size_t(bytes.size()));
        setMemoPointer(record.data(), field, nextFree);
        nextFree += std::uint32_t(count);
    }
    record.m_memos.clear();
}

void SharedTable::writeHeader(std::uint32_t count) {
    const QDate today = m_changeDate.isValid() ? m_changeDate : QDate::currentDate();
    char h[7];
    detail::putHeaderDate(h, today, m_foxFamily);
    putLe32(h + 3, count);
    m_table.writeAt(1, h, sizeof h);
    std::memcpy(m_header.data() + 1, h, sizeof h);
}

void SharedTable::beginStep() {
    if (!m_batch.open) {
        // The batch's journal: the sizes as they are now (nothing is written before the commit).
        m_batch = Batch();
        m_batch.open = true;
        m_batch.firstAppend = le32(m_header.data() + 4);
        m_journal->begin(files(),
                         {m_tableSize, ~std::uint64_t(0), m_index ? m_index->fileSize() : ~std::uint64_t(0)});
        m_journal->keepBytes(TableJournal::Table, 0, m_header.data(), m_header.size());
        if (m_index) m_index->beginChange(m_journal.get());
    }
    if (m_index) m_index->beginStep();
}

void SharedTable::endStep(bool done) {
    if (m_index) {
        if (done)
            m_index->endStep();
        else
            m_index->undoStep();
    }
    if (done && (m_batch.appended.size() + m_batch.rewritten.size() >= kBatchRecords ||
                 (m_index && m_index->dirtyPages() >= kBatchPages)))
        commit();
}

std::uint32_t SharedTable::append(Record& r) {
    ensureWritable();
    lockHeader();
    lockIndex(true);
    const std::uint32_t count = recordCount();
    if (count == 0xFFFFFFFFu || recordOffset(count + 1) >= kHeaderLockByte - std::uint64_t(count) - 1)
        vb::Raise(vb::err::DiskFull, QStringLiteral("The table %1 is full").arg(m_path), kSource);
    std::vector<QByteArray> keys;
    for (int i = 0; i < tagCount(); ++i) {
        keys.push_back(keyOf(i, r));
        if (tag(i).candidate() && !seek(i, keys.back(), true).empty())
            vb::Raise(err::KeyNotUnique,
                      QStringLiteral("Uniqueness of index %1 is violated").arg(tag(i).name), kSource);
    }
    r.m_bytes[0] = r.isDeleted() ? '*' : ' ';
    beginStep();
    try {
        for (int i = 0; i < tagCount(); ++i)
            m_index->insert(i, keys[std::size_t(i)], count + 1);
    } catch (...) {
        endStep(false);
        throw;
    }
    m_batch.appended.push_back(r);
    r.m_memos.clear();
    endStep(true);
    return count;
}

void SharedTable::write(std::uint32_t record, Record& r) {
    ensureWritable();
    lockRecord(record);
    lockHeader();
    lockIndex(true);
    const std::uint32_t count = recordCount();
    Record old;
    if (record >= count || !read(record, old))
        vb::Raise(vb::err::SubscriptOutOfRange,
                  QStringLiteral("Record %1 is beyond the %2 records of the table %3")
                      .arg(record + 1)
                      .arg(count)
                      .arg(m_path),
                  kSource);
    struct Moved {
        int tag;
        QByteArray from, to;
    };
    std::vector<Moved> moved;
    for (int i = 0; i < tagCount(); ++i) {
        QByteArray from = keyOf(i, old), to = keyOf(i, r);
        if (from == to) continue;
        if (tag(i).candidate())
            for (std::uint32_t other : seek(i, to, true, 2))
                if (other != record)
                    vb::Raise(err::KeyNotUnique,
                              QStringLiteral("Uniqueness of index %1 is violated").arg(tag(i).name), kSource);
        moved.push_back({i, std::move(from), std::move(to)});
    }
    beginStep();
    try {
        for (const Moved& m : moved) {
            if (!m_index->remove(m.tag, m.from, record + 1))
                vb::Raise(err::InvalidFormat,
                          QStringLiteral("The index of %1 does not match the table: tag %2 lacks record %3")
                              .arg(m_path, tag(m.tag).name)
                              .arg(record + 1),
                          kSource);
            m_index->insert(m.tag, m.to, record + 1);
        }
    } catch (...) {
        endStep(false);
        throw;
    }
    // the new bytes, with the memo values still to be placed (the older ones of the batch under them)
    Record next = r;
    for (const auto& [field, bytes] : old.m_memos)
        next.m_memos.emplace(field, bytes);
    if (record >= m_batch.firstAppend && record - m_batch.firstAppend < m_batch.appended.size()) {
        m_batch.appended[record - m_batch.firstAppend] = std::move(next);
    } else {
        if (!m_batch.rewritten.count(record))
            m_journal->keepBytes(TableJournal::Table, recordOffset(record), old.data(), m_recordLength);
        m_batch.rewritten[record] = std::move(next);
    }
    r.m_memos.clear();
    endStep(true);
}

void SharedTable::commit() {
    if (!m_batch.open) return;
    // The memo blocks of the batch, one after the other past the end of the memo file.
    QByteArray blocks;
    std::uint32_t first = 0, next = 0;
    bool memos = false;
    for (const Record& r : m_batch.appended)
        memos = memos || !r.m_memos.empty();
    for (const auto& [record, r] : m_batch.rewritten)
        memos = memos || !r.m_memos.empty();
    try {
        if (memos) {
            first = next = nextMemoBlock();
            m_journal->setOldSize(TableJournal::Memo, m_memoSize);
            m_journal->keep(TableJournal::Memo, 0, 8);
            for (Record& r : m_batch.appended)
                placeMemos(r, blocks, next);
            for (auto& [record, r] : m_batch.rewritten)
                placeMemos(r, blocks, next);
        }
        if (!m_batch.appended.empty())
            m_journal->keep(TableJournal::Table, recordOffset(m_batch.firstAppend), 1); // the end mark
        // once per hold of the lock: other programs then know their cached pages are stale
        if (m_index && m_index->changed() && !m_indexCounted) {
            m_index->countChange();
            m_indexCounted = true;
        }
    } catch (...) {
        abandonBatch();
        throw;
    }
    m_journal->seal();
    try {
        if (!blocks.isEmpty()) {
            m_memo.writeAt(std::uint64_t(first) * m_memoBlockSize, blocks.constData(),
                           std::size_t(blocks.size()));
            m_memoSize =
                std::max<std::uint64_t>(m_memoSize, std::uint64_t(first) * m_memoBlockSize + blocks.size());
            char pointer[4];
            putBe32(pointer, next);
            m_memo.writeAt(0, pointer, 4);
            m_memoNext = next;
        }
        for (const auto& [record, r] : m_batch.rewritten)
            m_table.writeAt(recordOffset(record), r.data(), m_recordLength);
        if (!m_batch.appended.empty()) {
            std::vector<char> bytes;
            bytes.reserve(m_batch.appended.size() * m_recordLength + 1);
            for (const Record& r : m_batch.appended)
                bytes.insert(bytes.end(), r.m_bytes.begin(), r.m_bytes.end());
            bytes.push_back(0x1A);
            const std::uint64_t at = recordOffset(m_batch.firstAppend);
            m_table.writeAt(at, bytes.data(), bytes.size());
            m_tableSize = std::max<std::uint64_t>(m_tableSize, at + bytes.size());
        }
        if (m_index) m_index->flush();
        writeHeader(m_batch.firstAppend + std::uint32_t(m_batch.appended.size()));
    } catch (...) {
        // put the files back at once rather than leave them half written
        try {
            TableJournal::recover(m_journal->path(), files());
        } catch (const vb::VbError&) {
        }
        abandonBatch();
        readLockedState();
        m_memoNext = 0;
        throw;
    }
    m_journal->finish();
    m_batch = Batch();
}

void SharedTable::abandonBatch() {
    if (m_index) m_index->dropCache();
    m_journal->abandon();
    m_batch = Batch();
}

std::uint32_t SharedTable::nextMemoBlock() {
    if (!m_memoLocked) {
        acquire(kMemoLockByte, m_memo, true, err::FileInUse,
                QStringLiteral("File is in use by another user: %1").arg(m_memo.path()));
        m_memoLocked = true;
        m_memoNext = 0;
    }
    if (m_memoNext) return m_memoNext; // nobody else adds blocks while we hold the memo lock
    // New blocks go past both the header's next free block and the end of the file.
    char h[4];
    if (!m_memo.readExactly(0, h, 4))
        vb::Raise(err::InvalidFormat, QStringLiteral("The memo file %1 is damaged").arg(m_memo.path()),
                  kSource);
    m_memoSize = m_memo.size();
    const std::uint64_t end = (m_memoSize + m_memoBlockSize - 1) / m_memoBlockSize;
    const std::uint64_t firstBlock = (kMemoHeader + m_memoBlockSize - 1) / m_memoBlockSize;
    m_memoNext = std::uint32_t(std::max({std::uint64_t(be32(h)), end, firstBlock}));
    return m_memoNext;
}

QStringList SharedTable::check() {
    commit();
    QStringList problems;
    const std::uint32_t count = recordCount();
    const std::uint64_t size = m_table.size();
    if (recordOffset(count) > size) {
        problems << QStringLiteral("the header counts %1 records but the file holds only %2")
                        .arg(count)
                        .arg((size - std::min<std::uint64_t>(size, m_headerLength)) / m_recordLength);
        return problems;
    }
    std::vector<int> memoFields;
    for (int f = 0; f < m_schema->fieldCount(); ++f)
        if (memoField(f)) memoFields.push_back(f);
    std::vector<char> chunk;
    auto eachRecord = [&](const std::function<void(std::uint32_t, const char*)>& visit) {
        for (std::uint32_t first = 0; first < count; first += 4096) {
            const std::uint32_t got = readRange(first, std::min<std::uint32_t>(4096, count - first), chunk);
            for (std::uint32_t i = 0; i < got; ++i)
                visit(first + i, chunk.data() + std::size_t(i) * m_recordLength);
        }
    };
    if (!memoFields.empty())
        eachRecord([&](std::uint32_t record, const char* bytes) {
            for (int f : memoFields) {
                try {
                    readMemo(memoPointer(bytes, f), nullptr);
                } catch (const vb::VbError& e) {
                    problems << QStringLiteral("record %1, field %2: %3")
                                    .arg(record + 1)
                                    .arg(m_schema->field(f).name, e.Description);
                }
            }
        });
    if (!m_index) return problems;
    const bool wasLocked = m_indexLock != 0;
    lockIndex(false);
    for (int t = 0; t < tagCount(); ++t) {
        const CdxTag& tg = tag(t);
        std::vector<CdxEntry> entries;
        try {
            entries = m_index->walk(t);
        } catch (const vb::VbError& e) {
            problems << QStringLiteral("tag %1: %2").arg(tg.name, e.Description);
            continue;
        }
        if (!m_keys[std::size_t(t)].evaluable()) continue;
        std::vector<const CdxEntry*> byRecord(count, nullptr);
        for (const CdxEntry& e : entries) {
            if (e.recno == 0 || e.recno > count) {
                problems << QStringLiteral("tag %1 holds record %2, past the %3 records")
                                .arg(tg.name)
                                .arg(e.recno)
                                .arg(count);
                continue;
            }
            if (byRecord[e.recno - 1])
                problems << QStringLiteral("tag %1 holds record %2 twice").arg(tg.name).arg(e.recno);
            byRecord[e.recno - 1] = &e;
        }
        eachRecord([&](std::uint32_t record, const char* bytes) {
            const QByteArray key = m_keys[std::size_t(t)].evaluate(bytes, tg.keyLength);
            const CdxEntry* e = byRecord[record];
            if (!e)
                problems << QStringLiteral("tag %1 lacks record %2").arg(tg.name).arg(record + 1);
            else if (e->key != key)
                problems << QStringLiteral("tag %1 holds record %2 under another key")
                                .arg(tg.name)
                                .arg(record + 1);
        });
    }
    if (!wasLocked) {
        m_indexFile.unlock(kIndexLockByte);
        m_indexLock = 0;
        m_index->dropCache();
    }
    return problems;
}

} // namespace dbase

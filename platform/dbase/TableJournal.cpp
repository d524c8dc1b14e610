#include "platform/dbase/TableJournal.h"

#include "platform/dbase/Bytes.h"
#include "platform/vb/VbError.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

namespace dbase {
namespace {

using detail::le32;
using detail::putLe32;
using detail::putLe64;

// "TBJ2", the journal's length, the three old sizes, the count of kept ranges,
// the ranges (file, offset, length, bytes), and a checksum of everything before
// it. A finished journal has its mark zeroed; what follows the length is stale.
constexpr char kMagic[4] = {'T', 'B', 'J', '2'};
constexpr std::uint64_t kAbsent = ~std::uint64_t(0);
constexpr std::size_t kHead = 4 + 8 + 8 * TableJournal::kFiles + 4;

std::uint64_t checksum(const char* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

std::uint64_t get64(const char* p) {
    return std::uint64_t(detail::le64(p));
}

bool sealedMark(const char* p, std::size_t n) {
    return n >= 4 && std::memcmp(p, kMagic, 4) == 0;
}

} // namespace

TableJournal::TableJournal(QString path) : m_path(std::move(path)) {}

TableJournal::~TableJournal() {
    try {
        close();
    } catch (const vb::VbError&) {
    }
}

void TableJournal::begin(const std::array<PositionedFile*, kFiles>& files) {
    std::array<std::uint64_t, kFiles> sizes{};
    for (int i = 0; i < kFiles; ++i)
        sizes[std::size_t(i)] = files[std::size_t(i)] ? files[std::size_t(i)]->size() : kAbsent;
    begin(files, sizes);
}

void TableJournal::begin(const std::array<PositionedFile*, kFiles>& files,
                         const std::array<std::uint64_t, kFiles>& sizes) {
    m_files = files;
    m_sizes = sizes;
    for (int i = 0; i < kFiles; ++i)
        if (!files[std::size_t(i)]) m_sizes[std::size_t(i)] = kAbsent;
    m_kept.clear();
    m_bytes.clear();
    m_active = true;
}

void TableJournal::keep(File file, std::uint64_t offset, std::size_t length) {
    PositionedFile* f = m_files[file];
    const std::uint64_t old = m_sizes[file];
    if (!m_active || !f || old == kAbsent || offset >= old) return;
    if (offset + length > old) length = std::size_t(old - offset);
    std::vector<char> bytes(length);
    bytes.resize(f->readAt(offset, bytes.data(), length));
    keepBytes(file, offset, bytes.data(), bytes.size());
}

void TableJournal::keepBytes(File file, std::uint64_t offset, const char* bytes, std::size_t length) {
    const std::uint64_t old = m_sizes[file];
    if (!m_active || !m_files[file] || old == kAbsent || offset >= old) return;
    if (offset + length > old) length = std::size_t(old - offset);
    const std::uint64_t key = std::uint64_t(file) << 60 | offset;
    auto it = m_kept.find(key);
    if (it != m_kept.end() && it->second.second >= length) return; // the first bytes kept are the old ones
    m_kept[key] = {m_bytes.size(), length};
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void TableJournal::seal() {
    if (!m_active) return;
    std::size_t length = kHead + 8;
    for (const auto& [key, place] : m_kept)
        length += 13 + place.second;
    m_buffer.resize(length);
    char* p = m_buffer.data();
    std::memcpy(p, kMagic, 4);
    putLe64(p + 4, length);
    for (int i = 0; i < kFiles; ++i)
        putLe64(p + 12 + 8 * i, m_sizes[std::size_t(i)]);
    putLe32(p + 12 + 8 * kFiles, std::uint32_t(m_kept.size()));
    std::size_t pos = kHead;
    for (const auto& [key, place] : m_kept) {
        p[pos] = char(key >> 60);
        putLe64(p + pos + 1, key & ((std::uint64_t(1) << 60) - 1));
        putLe32(p + pos + 9, std::uint32_t(place.second));
        std::memcpy(p + pos + 13, m_bytes.data() + place.first, place.second);
        pos += 13 + place.second;
    }
    putLe64(p + pos, checksum(p, pos));
    // Another writer of the table may have removed an empty journal since we last held its lock.
    if (m_file.isOpen() && !m_verified && !m_file.isFileAt(m_path)) m_file.close();
    if (!m_file.isOpen()) m_file.openOrCreate(m_path);
    m_verified = true;
    m_file.writeAt(0, p, length);
}

void TableJournal::finish() {
    if (!m_active) return;
    m_active = false;
    m_kept.clear();
    m_bytes.clear();
    if (m_file.isOpen()) m_file.writeAt(0, "\0\0\0\0", 4); // no longer a sealed journal
}

void TableJournal::abandon() {
    m_active = false;
    m_kept.clear();
    m_bytes.clear();
}

bool TableJournal::recover(const QString& journalPath, const std::array<PositionedFile*, kFiles>& files) {
    if (!QFile::exists(journalPath)) return false;
    PositionedFile journal;
    journal.open(journalPath, true);
    char head[4] = {};
    if (!journal.readExactly(0, head, 4) || !sealedMark(head, 4)) return false; // empty or finished
    const QByteArray all = journal.readAll();
    const char* p = all.constData();
    const std::size_t size = std::size_t(all.size());
    const std::uint64_t length = size >= kHead ? get64(p + 4) : 0;
    bool whole = size >= kHead + 8 && length >= kHead + 8 && length <= size &&
                 checksum(p, std::size_t(length) - 8) == get64(p + length - 8);
    struct Range {
        int file;
        std::uint64_t offset;
        const char* bytes;
        std::uint32_t length;
    };
    std::vector<Range> ranges;
    std::array<std::uint64_t, kFiles> sizes{};
    if (whole) {
        const std::size_t end = std::size_t(length) - 8;
        for (int i = 0; i < kFiles; ++i)
            sizes[std::size_t(i)] = get64(p + 12 + 8 * i);
        const std::uint32_t count = le32(p + 12 + 8 * kFiles);
        std::size_t pos = kHead;
        for (std::uint32_t i = 0; i < count && whole; ++i) {
            if (pos + 13 > end) {
                whole = false;
                break;
            }
            Range r{static_cast<unsigned char>(p[pos]), get64(p + pos + 1), nullptr, le32(p + pos + 9)};
            pos += 13;
            if (r.file >= kFiles || r.length > end - pos) {
                whole = false;
                break;
            }
            r.bytes = p + pos;
            pos += r.length;
            ranges.push_back(r);
        }
        if (pos != end) whole = false;
    }
    if (whole) {
        for (const Range& r : ranges) {
            PositionedFile* f = files[std::size_t(r.file)];
            if (f && f->writable()) f->writeAt(r.offset, r.bytes, r.length);
        }
        for (int i = 0; i < kFiles; ++i) {
            PositionedFile* f = files[std::size_t(i)];
            if (f && f->writable() && sizes[std::size_t(i)] != kAbsent && f->size() > sizes[std::size_t(i)])
                f->truncate(sizes[std::size_t(i)]);
        }
    }
    // Restored, or cut short while it was written (the files were not touched
    // yet): either way it is done with.
    journal.writeAt(0, "\0\0\0\0", 4);
    return whole;
}

void TableJournal::close() {
    if (m_active) abandon();
    m_file.close();
    PositionedFile check;
    if (!QFileInfo::exists(m_path)) return;
    char head[4] = {};
    check.open(m_path, false);
    const bool sealed = check.readExactly(0, head, 4) && sealedMark(head, 4);
    check.close();
    if (!sealed) QFile::remove(m_path);
}

} // namespace dbase

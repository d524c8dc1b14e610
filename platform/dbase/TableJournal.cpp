#include "platform/dbase/TableJournal.h"

#include "platform/vb/VbError.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

namespace dbase {
namespace {

// "TBJ1", the three old sizes, the count of kept ranges, the ranges (file,
// offset, length, bytes), and an FNV-1a checksum of everything before it.
constexpr char kMagic[4] = {'T', 'B', 'J', '1'};
constexpr std::uint64_t kAbsent = ~std::uint64_t(0);
constexpr std::size_t kHead = 4 + 8 * TableJournal::kFiles + 4;

std::uint64_t checksum(const char* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    return h;
}

void put64(std::vector<char>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(char(v >> (8 * i)));
}
void put32(std::vector<char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}
std::uint64_t get64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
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
    m_files = files;
    for (int i = 0; i < kFiles; ++i)
        m_sizes[std::size_t(i)] = files[std::size_t(i)] ? files[std::size_t(i)]->size() : kAbsent;
    m_kept.clear();
    m_active = true;
}

void TableJournal::keep(File file, std::uint64_t offset, std::size_t length) {
    PositionedFile* f = m_files[file];
    const std::uint64_t old = m_sizes[file];
    if (!m_active || !f || old == kAbsent || offset >= old) return;
    if (offset + length > old) length = std::size_t(old - offset);
    auto key = std::make_pair(int(file), offset);
    auto it = m_kept.find(key);
    if (it != m_kept.end() && std::size_t(it->second.size()) >= length) return;
    QByteArray bytes(qsizetype(length), '\0');
    bytes.resize(qsizetype(f->readAt(offset, bytes.data(), length)));
    m_kept[key] = bytes;
}

void TableJournal::keepBytes(File file, std::uint64_t offset, const char* bytes, std::size_t length) {
    const std::uint64_t old = m_sizes[file];
    if (!m_active || !m_files[file] || old == kAbsent || offset >= old) return;
    if (offset + length > old) length = std::size_t(old - offset);
    auto key = std::make_pair(int(file), offset);
    auto it = m_kept.find(key);
    if (it != m_kept.end() && std::size_t(it->second.size()) >= length) return;
    m_kept[key] = QByteArray(bytes, qsizetype(length));
}

void TableJournal::seal() {
    if (!m_active) return;
    std::vector<char> out(kMagic, kMagic + 4);
    for (std::uint64_t size : m_sizes)
        put64(out, size);
    put32(out, std::uint32_t(m_kept.size()));
    for (const auto& [key, bytes] : m_kept) {
        out.push_back(char(key.first));
        put64(out, key.second);
        put32(out, std::uint32_t(bytes.size()));
        out.insert(out.end(), bytes.constData(), bytes.constData() + bytes.size());
    }
    put64(out, checksum(out.data(), out.size()));
    // Another writer of the table may have removed an empty journal since.
    if (m_file.isOpen() && !m_file.isFileAt(m_path)) m_file.close();
    if (!m_file.isOpen()) m_file.openOrCreate(m_path);
    m_file.writeAt(0, out.data(), out.size());
    if (m_file.size() > out.size()) m_file.truncate(out.size());
}

void TableJournal::finish() {
    if (!m_active) return;
    m_active = false;
    m_kept.clear();
    if (m_file.isOpen()) m_file.truncate(0);
}

void TableJournal::abandon() {
    m_active = false;
    m_kept.clear();
}

bool TableJournal::recover(const QString& journalPath, const std::array<PositionedFile*, kFiles>& files) {
    if (!QFile::exists(journalPath)) return false;
    PositionedFile journal;
    journal.open(journalPath, true);
    const QByteArray all = journal.readAll();
    if (all.isEmpty()) return false;
    const char* p = all.constData();
    const std::size_t n = std::size_t(all.size());
    bool whole = n >= kHead + 8 && std::memcmp(p, kMagic, 4) == 0 && checksum(p, n - 8) == get64(p + n - 8);
    struct Range {
        int file;
        std::uint64_t offset;
        const char* bytes;
        std::uint32_t length;
    };
    std::vector<Range> ranges;
    std::array<std::uint64_t, kFiles> sizes{};
    if (whole) {
        for (int i = 0; i < kFiles; ++i)
            sizes[std::size_t(i)] = get64(p + 4 + 8 * i);
        std::uint32_t count = get32(p + 4 + 8 * kFiles);
        std::size_t pos = kHead;
        for (std::uint32_t i = 0; i < count && whole; ++i) {
            if (pos + 13 > n - 8) {
                whole = false;
                break;
            }
            Range r{static_cast<unsigned char>(p[pos]), get64(p + pos + 1), nullptr, get32(p + pos + 9)};
            pos += 13;
            if (r.file >= kFiles || r.length > n - 8 - pos) {
                whole = false;
                break;
            }
            r.bytes = p + pos;
            pos += r.length;
            ranges.push_back(r);
        }
        if (pos != n - 8) whole = false;
    }
    if (!whole) {
        // Cut short while it was written: the files were not touched yet.
        journal.truncate(0);
        return false;
    }
    for (const Range& r : ranges) {
        PositionedFile* f = files[std::size_t(r.file)];
        if (f && f->writable()) f->writeAt(r.offset, r.bytes, r.length);
    }
    for (int i = 0; i < kFiles; ++i) {
        PositionedFile* f = files[std::size_t(i)];
        if (f && f->writable() && sizes[std::size_t(i)] != kAbsent && f->size() > sizes[std::size_t(i)])
            f->truncate(sizes[std::size_t(i)]);
    }
    journal.truncate(0);
    return true;
}

void TableJournal::close() {
    if (m_active) abandon();
    m_file.close();
    const QFileInfo info(m_path);
    if (info.exists() && info.size() == 0) QFile::remove(m_path);
}

} // namespace dbase

#include "platform/dbase/CompoundIndex.h"

#include "platform/dbase/Bytes.h"
#include "platform/dbase/DbfTable.h"
#include "platform/dbase/TableJournal.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cstring>
#include <set>

// The page layouts (Microsoft's "Compact Index File Structure (.idx)" and
// "Compound Index File Structure (.cdx)"):
//   tag header  0 root, 4 free list (the file's own header only), 8 change
//               counter (big-endian), 12 key length, 14 options, 15 signature,
//               502 descending, 504/506 FOR expression's place and length,
//               508/510 key expression's place and length, 512.. expressions
//   interior    0 attributes, 2 count, 4 left, 8 right, 12.. key + record
//               number + child page (both big-endian) per entry
//   leaf        0 attributes, 2 count, 4 left, 8 right, 12 free bytes, 14 record
//               mask, 18 duplicate mask, 19 trailing mask, 20..22 bits of the
//               record number, the duplicate and the trailing count, 23 bytes
//               per entry; 24.. the entries (little-endian, record number in the
//               low bits, the two counts above it); the key bytes from the end
//               of the page down
// The tag directory is itself a tag whose keys are the tag names and whose
// record numbers are the places of the tag headers.

namespace dbase {
namespace {

using detail::be32;
using detail::le16;
using detail::le32;
using detail::le64;
using detail::putBe32;
using detail::putLe16;
using detail::putLe32;

constexpr int kLeafHead = 24;
constexpr int kLeafRoom = 488;
constexpr int kInteriorHead = 12;
constexpr int kInteriorRoom = 500;
constexpr int kMaxDepth = 64;
constexpr std::uint32_t kHeaderSize = 1024;
constexpr std::uint16_t kRoot = 1;
constexpr std::uint16_t kLeaf = 2;

int bitsFor(std::uint64_t v) {
    int b = 0;
    for (; v; v >>= 1)
        ++b;
    return b;
}

struct LeafLayout {
    int keyBits;
    int recBits;
    int bytes;
};

// The counts take as many bits as the key length needs, the record number the
// rest of as few whole bytes as hold the largest record number of the page.
LeafLayout leafLayout(int keyLength, std::uint32_t maxRecno) {
    const int kb = bitsFor(std::uint64_t(keyLength));
    const int rb = std::max(1, bitsFor(maxRecno));
    const int bytes = (2 * kb + rb + 7) / 8;
    return {kb, bytes * 8 - 2 * kb, bytes};
}

int trailOf(const char* key, int length, char pad) {
    int t = 0;
    while (t < length && key[length - 1 - t] == pad)
        ++t;
    return t;
}

int dupOf(const char* previous, const char* key, int limit) {
    int d = 0;
    while (d < limit && previous[d] == key[d])
        ++d;
    return d;
}

using Node = CompoundIndex::Node;

// Entry i's shared leading bytes and trailing pad bytes (the first shares none).
void compress(Node& n, std::size_t i, int keyLength, char pad) {
    const char* key = n.keys.data() + i * std::size_t(keyLength);
    const int trail = trailOf(key, keyLength, pad);
    n.trail[i] = std::uint8_t(trail);
    n.dup[i] = std::uint8_t(i == 0 ? 0 : dupOf(key - keyLength, key, keyLength - trail));
}

// The bytes entries [begin, end) of a node take in a leaf page of their own.
int leafSize(const Node& n, std::size_t begin, std::size_t end, int keyLength) {
    std::uint32_t maxRecno = 0;
    int stored = 0;
    for (std::size_t i = begin; i < end; ++i) {
        maxRecno = std::max(maxRecno, n.recnos[i]);
        stored += keyLength - n.trail[i] - (i == begin ? 0 : n.dup[i]);
    }
    return int(end - begin) * leafLayout(keyLength, maxRecno).bytes + stored;
}

bool leafFits(const Node& n, std::size_t begin, std::size_t end, int keyLength) {
    return leafSize(n, begin, end, keyLength) <= kLeafRoom;
}

void encodeLeaf(char* page, std::uint16_t attributes, std::uint32_t left, std::uint32_t right, const Node& n,
                std::size_t begin, std::size_t end, int keyLength) {
    std::memset(page, 0, CompoundIndex::kPage);
    std::uint32_t maxRecno = 0;
    for (std::size_t i = begin; i < end; ++i)
        maxRecno = std::max(maxRecno, n.recnos[i]);
    const LeafLayout layout = leafLayout(keyLength, maxRecno);
    putLe16(page, attributes);
    putLe16(page + 2, std::uint32_t(end - begin));
    putLe32(page + 4, left);
    putLe32(page + 8, right);
    int keyPos = int(CompoundIndex::kPage);
    int recPos = kLeafHead;
    for (std::size_t i = begin; i < end; ++i) {
        const char* key = n.keys.data() + i * std::size_t(keyLength);
        const int trail = n.trail[i];
        const int dup = i == begin ? 0 : n.dup[i];
        const int stored = keyLength - dup - trail;
        std::uint64_t v = std::uint64_t(n.recnos[i]) | std::uint64_t(dup) << layout.recBits |
                          std::uint64_t(trail) << (layout.recBits + layout.keyBits);
        for (int b = 0; b < layout.bytes; ++b, v >>= 8)
            page[recPos + b] = char(v & 0xFF);
        recPos += layout.bytes;
        keyPos -= stored;
        std::memcpy(page + keyPos, key + dup, std::size_t(stored));
    }
    putLe16(page + 12, std::uint32_t(keyPos - recPos));
    putLe32(page + 14, layout.recBits >= 32 ? 0xFFFFFFFFu : (1u << layout.recBits) - 1);
    page[18] = char((1 << layout.keyBits) - 1);
    page[19] = char((1 << layout.keyBits) - 1);
    page[20] = char(layout.recBits);
    page[21] = char(layout.keyBits);
    page[22] = char(layout.keyBits);
    page[23] = char(layout.bytes);
}

// A node built entry by entry (the index writer, the tag directory).
void push(Node& n, const char* key, std::uint32_t recno, int keyLength, char pad) {
    n.keys.insert(n.keys.end(), key, key + keyLength);
    n.recnos.push_back(recno);
    n.dup.push_back(0);
    n.trail.push_back(0);
    compress(n, n.size() - 1, keyLength, pad);
}

int interiorCapacity(int keyLength) {
    return kInteriorRoom / (keyLength + 8);
}

void encodeInterior(char* page, const CompoundIndex::Node& node, int keyLength) {
    std::memset(page, 0, CompoundIndex::kPage);
    putLe16(page, node.attributes);
    putLe16(page + 2, std::uint32_t(node.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    char* p = page + kInteriorHead;
    for (std::size_t i = 0; i < node.size(); ++i, p += keyLength + 8) {
        std::memcpy(p, node.keys.data() + i * std::size_t(keyLength), std::size_t(keyLength));
        putBe32(p + keyLength, node.recnos[i]);
        putBe32(p + keyLength + 4, node.children[i]);
    }
}

// (entry key, entry recno) against (key, recno): a shorter key compares as a
// prefix, and a recno of 0 stands below every record.
int compare(const char* entryKey, std::uint32_t entryRecno, const QByteArray& key, std::uint32_t recno,
            int keyLength) {
    const int n = std::min<int>(keyLength, int(key.size()));
    const int c = std::memcmp(entryKey, key.constData(), std::size_t(n));
    if (c != 0) return c;
    if (recno == 0) return 1;
    if (n < keyLength) return 1;
    return entryRecno < recno ? -1 : (entryRecno > recno ? 1 : 0);
}

// The first entry of a page not below (key, recno); `exact` when it is that entry.
std::size_t positionIn(const CompoundIndex::Node& node, const QByteArray& key, std::uint32_t recno,
                       int keyLength, bool& exact) {
    std::size_t pos = 0;
    int c = -1;
    while (pos < node.size() && (c = compare(node.keys.data() + pos * std::size_t(keyLength),
                                             node.recnos[pos], key, recno, keyLength)) < 0)
        ++pos;
    exact = pos < node.size() && c == 0;
    return pos;
}

int compareEntries(const char* a, std::uint32_t ra, const char* b, std::uint32_t rb, int keyLength) {
    const int c = std::memcmp(a, b, std::size_t(keyLength));
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

} // namespace

CompoundIndex::CompoundIndex(PositionedFile& file) : m_file(file) {}

void CompoundIndex::fail(const QString& what) const {
    vb::Raise(err::InvalidFormat, QStringLiteral("The index %1 is damaged: %2").arg(m_file.path(), what),
              QStringLiteral("dbase"));
}

void CompoundIndex::dropCache() {
    m_suspended = false;
    m_pages.clear();
    m_dirty.clear();
    m_stepActive = false;
    m_stepSaved.clear();
    m_journal = nullptr;
    m_size = m_file.size();
    m_end = (m_size + kPage - 1) / kPage * kPage;
}

void CompoundIndex::suspendCache() {
    char counter[4];
    if (!m_dirty.empty() || !m_file.readExactly(8, counter, 4)) {
        dropCache();
        return;
    }
    m_stepActive = false;
    m_stepSaved.clear();
    m_journal = nullptr;
    m_suspendedCounter = be32(counter);
    m_suspended = true;
}

void CompoundIndex::resumeCache() {
    char counter[4];
    if (m_suspended && m_file.size() == m_size && m_file.readExactly(8, counter, 4) &&
        be32(counter) == m_suspendedCounter) {
        m_suspended = false;
        return;
    }
    dropCache();
}

void CompoundIndex::PageCache::grow() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> old(std::max<std::size_t>(1024, m_table.size() * 2),
                                                             {kNone, kNone});
    old.swap(m_table);
    for (const auto& [offset, slot] : old)
        if (offset != kNone) {
            const std::size_t mask = m_table.size() - 1;
            std::size_t i = (std::size_t(offset / kPage) * 0x9E3779B1u) & mask;
            while (m_table[i].first != kNone)
                i = (i + 1) & mask;
            m_table[i] = {offset, slot};
        }
}

CompoundIndex::Page* CompoundIndex::PageCache::find(std::uint32_t offset) {
    if (m_table.empty()) return nullptr;
    const std::size_t mask = m_table.size() - 1;
    std::size_t i = (std::size_t(offset / kPage) * 0x9E3779B1u) & mask;
    while (m_table[i].first != kNone) {
        if (m_table[i].first == offset) {
            m_used[m_table[i].second] = 1;
            return &m_slots[m_table[i].second];
        }
        i = (i + 1) & mask;
    }
    return nullptr;
}

CompoundIndex::Page& CompoundIndex::PageCache::insert(std::uint32_t offset) {
    std::uint32_t slot = kNone;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else if (m_slots.size() >= kCachePages) {
        for (std::size_t tries = 0; tries < 2 * m_slots.size() && slot == kNone; ++tries) {
            const std::size_t i = m_hand;
            m_hand = (m_hand + 1) % m_slots.size();
            if (m_offsetOf[i] == kNone || m_slots[i].dirty) continue;
            if (m_used[i]) {
                m_used[i] = 0;
                continue;
            }
            erase(m_offsetOf[i]);
            slot = m_free.back();
            m_free.pop_back();
        }
    }
    if (slot == kNone) { // room to spare, or every page changed
        slot = std::uint32_t(m_slots.size());
        m_slots.emplace_back();
        m_offsetOf.push_back(kNone);
        m_used.push_back(0);
    }
    if ((m_filled + 1) * 2 > m_table.size()) grow();
    const std::size_t mask = m_table.size() - 1;
    std::size_t i = (std::size_t(offset / kPage) * 0x9E3779B1u) & mask;
    while (m_table[i].first != kNone && m_table[i].first != offset)
        i = (i + 1) & mask;
    if (m_table[i].first == kNone) ++m_filled;
    m_table[i] = {offset, slot};
    m_offsetOf[slot] = offset;
    m_used[slot] = 1;
    Page& p = m_slots[slot];
    p.dirty = false;
    return p;
}

void CompoundIndex::PageCache::erase(std::uint32_t offset) {
    if (m_table.empty()) return;
    const std::size_t mask = m_table.size() - 1;
    std::size_t i = (std::size_t(offset / kPage) * 0x9E3779B1u) & mask;
    while (m_table[i].first != kNone && m_table[i].first != offset)
        i = (i + 1) & mask;
    if (m_table[i].first == kNone) return;
    const std::uint32_t slot = m_table[i].second;
    m_offsetOf[slot] = kNone;
    m_slots[slot].dirty = false;
    m_free.push_back(slot);
    // take the entry out and put back those of its cluster after it
    m_table[i] = {kNone, kNone};
    --m_filled;
    for (std::size_t j = (i + 1) & mask; m_table[j].first != kNone; j = (j + 1) & mask) {
        const auto entry = m_table[j];
        m_table[j] = {kNone, kNone};
        std::size_t k = (std::size_t(entry.first / kPage) * 0x9E3779B1u) & mask;
        while (m_table[k].first != kNone)
            k = (k + 1) & mask;
        m_table[k] = entry;
    }
}

void CompoundIndex::PageCache::clear() {
    m_table.clear();
    m_filled = 0;
    m_slots.clear();
    m_offsetOf.clear();
    m_used.clear();
    m_free.clear();
    m_hand = 0;
}

const char* CompoundIndex::page(std::uint32_t offset) {
    if (Page* known = m_pages.find(offset)) return known->bytes.data();
    if (offset % kPage != 0 || std::uint64_t(offset) + kPage > m_size)
        fail(QStringLiteral("a pointer to %1 is not a page of the file").arg(offset));
    Page& p = m_pages.insert(offset);
    if (!m_file.readExactly(offset, p.bytes.data(), kPage)) {
        m_pages.erase(offset);
        fail(QStringLiteral("the page at %1 is cut short").arg(offset));
    }
    return p.bytes.data();
}

void CompoundIndex::beginStep() {
    m_stepActive = true;
    m_stepSaved.clear();
    m_stepEnd = m_end;
    m_stepDirty = m_dirty.size();
}

void CompoundIndex::endStep() {
    m_stepActive = false;
    m_stepSaved.clear();
}

void CompoundIndex::undoStep() {
    for (auto& [offset, saved] : m_stepSaved) {
        if (!saved.existed) {
            m_pages.erase(offset);
            continue;
        }
        Page* known = m_pages.find(offset);
        Page& p = known ? *known : m_pages.insert(offset);
        p.bytes = saved.bytes;
        p.dirty = saved.dirty;
    }
    m_dirty.resize(std::min(m_dirty.size(), m_stepDirty));
    m_end = m_stepEnd;
    endStep();
}

char* CompoundIndex::change(std::uint32_t offset) {
    page(offset);
    Page& p = *m_pages.find(offset);
    if (m_stepActive && !m_stepSaved.count(offset)) m_stepSaved[offset] = {true, p.dirty, p.bytes};
    if (!p.dirty) {
        if (m_journal) m_journal->keepBytes(TableJournal::Index, offset, p.bytes.data(), kPage);
        p.dirty = true;
        m_dirty.push_back(offset);
    }
    return p.bytes.data();
}

std::uint32_t CompoundIndex::allocate() {
    const std::uint32_t free = le32(page(0) + 4);
    if (free != 0 && free != kNone && free % kPage == 0 && free >= kHeaderSize && free + kPage <= m_end) {
        const std::uint32_t next = le32(page(free));
        putLe32(change(0) + 4, next);
        std::memset(change(free), 0, kPage);
        return free;
    }
    if (m_end + kPage > 0xFFFFFFFFull)
        vb::Raise(vb::err::DiskFull, QStringLiteral("The index %1 is full").arg(m_file.path()));
    const std::uint32_t offset = std::uint32_t(m_end);
    m_end += kPage;
    if (m_stepActive) m_stepSaved[offset] = {false, false, {}};
    Page& p = m_pages.insert(offset);
    p.bytes.fill('\0');
    p.dirty = true;
    m_dirty.push_back(offset);
    return offset;
}

void CompoundIndex::release(std::uint32_t offset) {
    const std::uint32_t head = le32(page(0) + 4);
    char* p = change(offset);
    std::memset(p, 0, kPage);
    putLe32(p, head == kNone ? 0 : head);
    putLe32(change(0) + 4, offset);
}

void CompoundIndex::flush() {
    if (m_dirty.empty()) return;
    std::sort(m_dirty.begin(), m_dirty.end());
    // pages that follow one another (new ones at the end of the file do) go in one write
    std::vector<char> run;
    for (std::size_t i = 0; i < m_dirty.size();) {
        std::size_t j = i + 1;
        while (j < m_dirty.size() && m_dirty[j] == m_dirty[j - 1] + kPage)
            ++j;
        if (j == i + 1) {
            Page& p = *m_pages.find(m_dirty[i]);
            m_file.writeAt(m_dirty[i], p.bytes.data(), kPage);
            p.dirty = false;
        } else {
            run.clear();
            for (std::size_t k = i; k < j; ++k) {
                Page& p = *m_pages.find(m_dirty[k]);
                run.insert(run.end(), p.bytes.begin(), p.bytes.end());
                p.dirty = false;
            }
            m_file.writeAt(m_dirty[i], run.data(), run.size());
        }
        i = j;
    }
    m_dirty.clear();
    m_size = std::max<std::uint64_t>(m_size, m_end);
    m_journal = nullptr;
}

void CompoundIndex::countChange() {
    if (m_dirty.empty()) return;
    char* h = change(0);
    putBe32(h + 8, be32(h + 8) + 1);
}

bool CompoundIndex::isLeaf(const char* p) const {
    return (le16(p) & kLeaf) != 0;
}

void CompoundIndex::readNode(std::uint32_t offset, const CdxTag& tag, Node& out) {
    const char* p = page(offset);
    const int kl = tag.keyLength;
    const std::uint16_t attributes = le16(p);
    const std::size_t n = le16(p + 2);
    out.attributes = attributes;
    out.left = le32(p + 4);
    out.right = le32(p + 8);
    out.recnos.resize(n);
    out.keys.resize(n * std::size_t(kl));
    if (!(attributes & kLeaf)) {
        if (n * std::size_t(kl + 8) > std::size_t(kInteriorRoom))
            fail(QStringLiteral("the interior page at %1 counts %2 keys").arg(offset).arg(n));
        out.children.resize(n);
        const char* e = p + kInteriorHead;
        for (std::size_t i = 0; i < n; ++i, e += kl + 8) {
            std::memcpy(out.keys.data() + i * std::size_t(kl), e, std::size_t(kl));
            out.recnos[i] = be32(e + kl);
            out.children[i] = be32(e + kl + 4);
        }
        return;
    }
    out.children.clear();
    out.dup.resize(n);
    out.trail.resize(n);
    const int recBits = static_cast<unsigned char>(p[20]);
    const int dupBits = static_cast<unsigned char>(p[21]);
    const int trailBits = static_cast<unsigned char>(p[22]);
    const int bytes = static_cast<unsigned char>(p[23]);
    if (n > 0 && (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits != bytes * 8 || dupBits > 16 ||
                  trailBits > 16 || recBits < 1 || n * std::size_t(bytes) > std::size_t(kLeafRoom)))
        fail(QStringLiteral("the leaf page at %1 has an impossible layout").arg(offset));
    const std::uint64_t recMask = recBits >= 64 ? ~0ull : (1ull << recBits) - 1;
    int keyPos = int(kPage);
    const int entriesEnd = kLeafHead + int(n) * bytes;
    const std::uint64_t entryMask = bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const char* e = p + kLeafHead + int(i) * bytes;
        std::uint64_t v = 0;
        if (kLeafHead + int(i) * bytes + 8 <= int(kPage)) {
            v = std::uint64_t(le64(e)) & entryMask;
        } else {
            for (int b = bytes - 1; b >= 0; --b)
                v = v << 8 | static_cast<unsigned char>(e[b]);
        }
        const std::uint64_t recno = v & recMask;
        int dup = int((v >> recBits) & ((1u << dupBits) - 1));
        const int trail = int((v >> (recBits + dupBits)) & ((1u << trailBits) - 1));
        if (i == 0) dup = 0;
        if (dup + trail > kl || recno == 0 || recno > 0xFFFFFFFFull)
            fail(QStringLiteral("entry %1 of the leaf page at %2 is damaged").arg(i + 1).arg(offset));
        const int stored = kl - dup - trail;
        keyPos -= stored;
        if (keyPos < entriesEnd)
            fail(QStringLiteral("the keys of the leaf page at %1 run into its entries").arg(offset));
        char* key = out.keys.data() + i * std::size_t(kl);
        if (dup) std::memcpy(key, key - kl, std::size_t(dup));
        std::memcpy(key + dup, p + keyPos, std::size_t(stored));
        std::memset(key + kl - trail, tag.pad, std::size_t(trail));
        out.recnos[i] = std::uint32_t(recno);
        out.dup[i] = std::uint8_t(dup);
        out.trail[i] = std::uint8_t(trail);
    }
}

void CompoundIndex::writeNode(std::uint32_t offset, const Node& node, const CdxTag& tag) {
    if (node.attributes & kLeaf) {
        if (!leafFits(node, 0, node.size(), tag.keyLength)) fail(QStringLiteral("a leaf page overflows"));
        encodeLeaf(change(offset), node.attributes, node.left, node.right, node, 0, node.size(),
                   tag.keyLength);
    } else {
        encodeInterior(change(offset), node, tag.keyLength);
    }
}

void CompoundIndex::patchLink(std::uint32_t offset, int at, std::uint32_t value) {
    if (offset == kNone) return;
    putLe32(change(offset) + at, value);
}

std::uint32_t CompoundIndex::rootOf(const CdxTag& tag) {
    return le32(page(tag.header));
}

void CompoundIndex::setRoot(const CdxTag& tag, std::uint32_t root) {
    putLe32(change(tag.header), root);
}

void CompoundIndex::loadTag(std::uint32_t header, const QByteArray& name) {
    const char* h = page(header);
    if (header % kPage || header + kHeaderSize > m_size)
        fail(QStringLiteral("the header of tag %1 lies outside the file").arg(QString::fromLatin1(name)));
    char pool[kPage];
    if (!m_file.readExactly(header + kPage, pool, kPage))
        fail(QStringLiteral("the expressions of tag %1 are cut short").arg(QString::fromLatin1(name)));
    CdxTag tag;
    tag.name = QString::fromLatin1(name).trimmed();
    tag.header = header;
    tag.keyLength = le16(h + 12);
    tag.options = static_cast<unsigned char>(h[14]);
    tag.descending = le16(h + 502) != 0;
    for (int i = 494; i < 502; ++i)
        tag.collated = tag.collated || h[i] != 0;
    auto text = [&](int posAt, int lengthAt) {
        const int pos = le16(h + posAt), length = le16(h + lengthAt);
        if (pos < 0 || length < 0 || pos + length > int(kPage))
            fail(QStringLiteral("the expressions of tag %1 run past their place").arg(tag.name));
        const char* start = pool + pos;
        const char* end = static_cast<const char*>(std::memchr(start, '\0', std::size_t(length)));
        return QString::fromLatin1(start, end ? end - start : length).trimmed();
    };
    tag.expression = text(508, 510);
    tag.filter = text(504, 506);
    if (tag.keyLength < 1 || tag.keyLength > 240)
        fail(QStringLiteral("tag %1 has the key length %2").arg(tag.name).arg(tag.keyLength));
    m_tags.push_back(tag);
}

void CompoundIndex::load() {
    m_tags.clear();
    dropCache();
    if (m_size < kHeaderSize + kPage) fail(QStringLiteral("it is shorter than its header"));
    const char* h = page(0);
    CdxTag directory;
    directory.name = QStringLiteral("(tags)");
    directory.keyLength = le16(h + 12);
    if (!(static_cast<unsigned char>(h[14]) & 0x40) || directory.keyLength != 10)
        fail(QStringLiteral("its header is not the header of a compound index"));
    directory.pad = ' ';
    std::vector<std::pair<std::uint32_t, QByteArray>> headers;
    scanTree(directory, le32(h), [&](const char* key, std::uint32_t recno) {
        headers.emplace_back(recno, QByteArray(key, 10));
        return headers.size() < 4096;
    });
    for (const auto& [offset, name] : headers)
        loadTag(offset, name);
}

int CompoundIndex::tagIndex(const QString& name) const {
    for (std::size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

std::uint32_t CompoundIndex::descend(const CdxTag& tag, const QByteArray& key, std::uint32_t recno,
                                     std::vector<Step>* path) {
    std::uint32_t p = rootOf(tag);
    const int kl = tag.keyLength;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) fail(QStringLiteral("tag %1 is deeper than any index can be").arg(tag.name));
        const char* d = page(p);
        if (isLeaf(d)) return p;
        const int n = le16(d + 2);
        if (n == 0 || n > interiorCapacity(kl))
            fail(QStringLiteral("the interior page at %1 counts %2 keys").arg(p).arg(n));
        // the first entry not below the key, else the last
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const char* e = d + kInteriorHead + mid * (kl + 8);
            if (compare(e, be32(e + kl), key, recno, kl) >= 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (path) path->push_back({p, lo});
        p = be32(d + kInteriorHead + lo * (kl + 8) + kl + 4);
    }
}

void CompoundIndex::scanTree(const CdxTag& tag, std::uint32_t root,
                             const std::function<bool(const char*, std::uint32_t)>& visit) {
    // the leftmost leaf, then along the chain
    std::uint32_t p = root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) fail(QStringLiteral("tag %1 is deeper than any index can be").arg(tag.name));
        const char* d = page(p);
        if (isLeaf(d)) break;
        if (le16(d + 2) == 0) fail(QStringLiteral("the interior page at %1 is empty").arg(p));
        p = be32(d + kInteriorHead + tag.keyLength + 4);
    }
    walkLeaves(tag, p, 0, visit);
}

void CompoundIndex::walkLeaves(const CdxTag& tag, std::uint32_t leaf, std::size_t first,
                               const std::function<bool(const char*, std::uint32_t)>& visit) {
    Node node;
    // a chain longer than the file has pages runs in a circle
    const std::uint64_t pages = std::max(m_size, m_end) / kPage;
    std::uint64_t visited = 0;
    for (std::uint32_t p = leaf; p != kNone && p != 0; first = 0) {
        if (++visited > pages) fail(QStringLiteral("the leaf pages of tag %1 run in a circle").arg(tag.name));
        if (!isLeaf(page(p)))
            fail(QStringLiteral("the leaf chain of tag %1 reaches an interior page").arg(tag.name));
        readNode(p, tag, node);
        for (std::size_t i = first; i < node.size(); ++i)
            if (!visit(node.keys.data() + i * std::size_t(tag.keyLength), node.recnos[i])) return;
        p = node.right;
    }
}

void CompoundIndex::scanAll(int tag, const std::function<bool(const char*, std::uint32_t)>& visit) {
    const CdxTag& t = m_tags[std::size_t(tag)];
    scanTree(t, rootOf(t), visit);
}

void CompoundIndex::scanFrom(int tag, const QByteArray& key, std::uint32_t recno,
                             const std::function<bool(const char*, std::uint32_t)>& visit) {
    const CdxTag& t = m_tags[std::size_t(tag)];
    const std::uint32_t leaf = descend(t, key, recno, nullptr);
    Node node;
    readNode(leaf, t, node);
    bool exact = false;
    const std::size_t i = positionIn(node, key, recno, t.keyLength, exact);
    if (i < node.size()) {
        for (std::size_t j = i; j < node.size(); ++j)
            if (!visit(node.keys.data() + j * std::size_t(t.keyLength), node.recnos[j])) return;
        walkLeaves(t, node.right, 0, visit);
        return;
    }
    walkLeaves(t, node.right, 0, [&](const char* k, std::uint32_t r) {
        if (compare(k, r, key, recno, t.keyLength) < 0) return true; // an interior key that ran ahead
        return visit(k, r);
    });
}

bool CompoundIndex::contains(int tag, const QByteArray& key, std::uint32_t recno) {
    bool found = false;
    scanFrom(tag, key, recno, [&](const char* k, std::uint32_t r) {
        found = r == recno && std::memcmp(k, key.constData(), std::size_t(key.size())) == 0;
        return false;
    });
    return found;
}

void CompoundIndex::setLastKey(const CdxTag& tag, std::vector<Step> path, const char* key,
                               std::uint32_t recno) {
    Node node;
    while (!path.empty()) {
        const Step step = path.back();
        path.pop_back();
        readNode(step.page, tag, node);
        std::memcpy(node.keys.data() + std::size_t(step.index) * std::size_t(tag.keyLength), key,
                    std::size_t(tag.keyLength));
        node.recnos[std::size_t(step.index)] = recno;
        writeNode(step.page, node, tag);
        if (step.index != int(node.size()) - 1) return;
    }
}

void CompoundIndex::insert(int tagNumber, const QByteArray& key, std::uint32_t recno) {
    const CdxTag& tag = m_tags[std::size_t(tagNumber)];
    const int kl = tag.keyLength;
    if (key.size() != kl || recno == 0)
        fail(QStringLiteral("a key of the wrong length for tag %1").arg(tag.name));
    thread_local std::vector<Step> path;
    path.clear();
    const std::uint32_t leafPage = descend(tag, key, recno, &path);
    bool last = false;
    if (insertInLeaf(leafPage, tag, key, recno, last)) {
        if (last) setLastKey(tag, path, key.constData(), recno);
        return;
    }
    thread_local Node leaf; // kept: an insert is made for every tag of every record
    readNode(leafPage, tag, leaf);
    bool exact = false;
    const std::size_t pos = positionIn(leaf, key, recno, kl, exact);
    if (exact) fail(QStringLiteral("tag %1 already holds record %2 under this key").arg(tag.name).arg(recno));
    last = pos == leaf.size();
    leaf.keys.insert(leaf.keys.begin() + std::ptrdiff_t(pos * std::size_t(kl)), key.constData(),
                     key.constData() + kl);
    leaf.recnos.insert(leaf.recnos.begin() + std::ptrdiff_t(pos), recno);
    leaf.dup.insert(leaf.dup.begin() + std::ptrdiff_t(pos), 0);
    leaf.trail.insert(leaf.trail.begin() + std::ptrdiff_t(pos), 0);
    compress(leaf, pos, kl, tag.pad);
    if (pos + 1 < leaf.size()) compress(leaf, pos + 1, kl, tag.pad);

    if (leafFits(leaf, 0, leaf.size(), kl)) {
        writeNode(leafPage, leaf, tag);
        if (last) setLastKey(tag, path, key.constData(), recno);
        return;
    }
    // Split: the lower half stays, the upper half goes to a new page on its right.
    const std::size_t n = leaf.size();
    std::size_t m = n / 2;
    auto fitsAt = [&](std::size_t at) { return leafFits(leaf, 0, at, kl) && leafFits(leaf, at, n, kl); };
    for (std::size_t d = 0; d < n && !fitsAt(m); ++d)
        m = (d % 2 == 0) ? n / 2 + d / 2 + 1 : n / 2 - (d / 2 + 1);
    if (m == 0 || m >= n || !fitsAt(m))
        fail(QStringLiteral("a leaf page of tag %1 cannot be split").arg(tag.name));
    const std::uint32_t newPage = allocate();
    Node right;
    right.attributes = std::uint16_t(leaf.attributes & ~kRoot);
    right.left = leafPage;
    right.right = leaf.right;
    right.recnos.assign(leaf.recnos.begin() + std::ptrdiff_t(m), leaf.recnos.end());
    right.keys.assign(leaf.keys.begin() + std::ptrdiff_t(m * std::size_t(kl)), leaf.keys.end());
    right.dup.assign(leaf.dup.begin() + std::ptrdiff_t(m), leaf.dup.end());
    right.trail.assign(leaf.trail.begin() + std::ptrdiff_t(m), leaf.trail.end());
    right.dup[0] = 0;
    leaf.recnos.resize(m);
    leaf.keys.resize(m * std::size_t(kl));
    leaf.dup.resize(m);
    leaf.trail.resize(m);
    leaf.attributes = std::uint16_t(leaf.attributes & ~kRoot);
    patchLink(leaf.right, 4, newPage);
    leaf.right = newPage;
    writeNode(leafPage, leaf, tag);
    writeNode(newPage, right, tag);
    insertInParent(tag, path, leafPage, newPage, leaf.keys.data() + (m - 1) * std::size_t(kl),
                   leaf.recnos[m - 1], right.keys.data() + (right.size() - 1) * std::size_t(kl),
                   right.recnos.back());
}

bool CompoundIndex::insertInLeaf(std::uint32_t offset, const CdxTag& tag, const QByteArray& key,
                                 std::uint32_t recno, bool& last) {
    // The entry goes into the page as it is when it fits in the page's own
    // layout: the entries after it move up by one, the stored bytes of the keys
    // after it move down, and the key after it may now share more leading bytes.
    const char* p = page(offset);
    const int kl = tag.keyLength;
    if (!(le16(p) & kLeaf)) return false;
    const int n = le16(p + 2);
    const int recBits = static_cast<unsigned char>(p[20]);
    const int dupBits = static_cast<unsigned char>(p[21]);
    const int trailBits = static_cast<unsigned char>(p[22]);
    const int bytes = static_cast<unsigned char>(p[23]);
    if (n == 0 || bytes < 1 || bytes > 8 || recBits + dupBits + trailBits != bytes * 8 || dupBits > 16 ||
        trailBits > 16 || recBits < 1 || recBits > 32 || n * bytes > kLeafRoom)
        return false; // the whole page is read (and checked) the long way
    const std::uint64_t recMask = (1ull << recBits) - 1;
    const int dupMask = (1 << dupBits) - 1, trailMask = (1 << trailBits) - 1;
    if (recno > recMask) return false;
    const std::uint64_t entryMask = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    auto entry = [&](int i, std::uint32_t& r, int& dup, int& trail) {
        const char* e = p + kLeafHead + i * bytes;
        std::uint64_t v = 0;
        if (kLeafHead + i * bytes + 8 <= int(kPage)) {
            v = std::uint64_t(le64(e)) & entryMask;
        } else {
            for (int b = bytes - 1; b >= 0; --b)
                v = v << 8 | static_cast<unsigned char>(e[b]);
        }
        r = std::uint32_t(v & recMask);
        dup = i == 0 ? 0 : int((v >> recBits) & std::uint64_t(dupMask));
        trail = int((v >> (recBits + dupBits)) & std::uint64_t(trailMask));
        if (dup + trail > kl || r == 0)
            fail(QStringLiteral("entry %1 of the leaf page at %2 is damaged").arg(i + 1).arg(offset));
    };
    // the keys in turn up to the first not below the new one
    thread_local std::vector<char> buffers;
    buffers.resize(2 * std::size_t(kl));
    char* previous = buffers.data();
    char* current = buffers.data() + kl;
    const int entriesEnd = kLeafHead + n * bytes;
    int keyPos = int(kPage), pos = 0, nextDup = 0, nextTrail = 0, nextStored = 0;
    std::uint32_t r = 0;
    for (; pos < n; ++pos) {
        int dup = 0, trail = 0;
        entry(pos, r, dup, trail);
        const int stored = kl - dup - trail;
        if (keyPos - stored < entriesEnd)
            fail(QStringLiteral("the keys of the leaf page at %1 run into its entries").arg(offset));
        std::memcpy(current, previous, std::size_t(dup));
        std::memcpy(current + dup, p + keyPos - stored, std::size_t(stored));
        std::memset(current + kl - trail, tag.pad, std::size_t(trail));
        const int c = compareEntries(current, r, key.constData(), recno, kl);
        if (c == 0)
            fail(QStringLiteral("tag %1 already holds record %2 under this key").arg(tag.name).arg(recno));
        if (c > 0) {
            nextDup = dup, nextTrail = trail, nextStored = stored;
            break;
        }
        keyPos -= stored;
        std::swap(previous, current);
    }
    // the stored bytes of the entries from pos on
    const int top = keyPos;
    int end = keyPos;
    for (int i = pos; i < n; ++i) {
        int dup = 0, trail = 0;
        std::uint32_t ri = 0;
        entry(i, ri, dup, trail);
        end -= kl - dup - trail;
        if (end < entriesEnd)
            fail(QStringLiteral("the keys of the leaf page at %1 run into its entries").arg(offset));
    }
    const int trail = trailOf(key.constData(), kl, tag.pad);
    const int dup = pos == 0 ? 0 : dupOf(previous, key.constData(), kl - trail);
    const int stored = kl - dup - trail;
    int shared = 0; // the leading bytes the key after it now shares with it beyond those it shared before
    if (pos < n) shared = dupOf(key.constData(), current, kl - nextTrail) - nextDup;
    if (trail > trailMask || dup > dupMask || (pos < n && nextDup + shared > dupMask) || shared < 0)
        return false;
    const int grow = stored - shared; // the key bytes gained
    if (end - grow < entriesEnd + bytes) return false;

    char* w = change(offset);
    // keys: [end, top) held the entries from pos on, the first of them at the top
    char moved[kPage];
    const int restLength = top - end - nextStored; // the entries after the one at pos
    std::memcpy(moved, w + end, std::size_t(top - end));
    int at = top - stored;
    std::memcpy(w + at, key.constData() + dup, std::size_t(stored));
    if (pos < n) {
        at -= nextStored - shared;
        std::memcpy(w + at, moved + restLength + shared, std::size_t(nextStored - shared));
        at -= restLength;
        std::memcpy(w + at, moved, std::size_t(restLength));
    }
    if (at > end) std::memset(w + end, 0, std::size_t(at - end));
    // entries
    char* entries = w + kLeafHead;
    std::memmove(entries + (pos + 1) * bytes, entries + pos * bytes, std::size_t((n - pos) * bytes));
    auto put = [&](int i, std::uint32_t ri, int d, int t) {
        std::uint64_t v =
            std::uint64_t(ri) | std::uint64_t(d) << recBits | std::uint64_t(t) << (recBits + dupBits);
        for (int b = 0; b < bytes; ++b, v >>= 8)
            entries[i * bytes + b] = char(v & 0xFF);
    };
    put(pos, recno, dup, trail);
    if (pos < n) put(pos + 1, r, nextDup + shared, nextTrail);
    putLe16(w + 2, std::uint32_t(n + 1));
    putLe16(w + 12, std::uint32_t(at - (entriesEnd + bytes)));
    last = pos == n;
    return true;
}

void CompoundIndex::insertInParent(const CdxTag& tag, std::vector<Step> path, std::uint32_t left,
                                   std::uint32_t right, const char* leftKey, std::uint32_t leftRecno,
                                   const char* rightKey, std::uint32_t rightRecno) {
    const int kl = tag.keyLength;
    if (path.empty()) {
        // The old root was split: a new root above the two halves.
        const std::uint32_t root = allocate();
        Node node;
        node.attributes = kRoot;
        node.recnos = {leftRecno, rightRecno};
        node.children = {left, right};
        node.keys.assign(leftKey, leftKey + kl);
        node.keys.insert(node.keys.end(), rightKey, rightKey + kl);
        writeNode(root, node, tag);
        setRoot(tag, root);
        return;
    }
    const Step step = path.back();
    path.pop_back();
    Node node;
    readNode(step.page, tag, node);
    const std::size_t at = std::size_t(step.index);
    std::memcpy(node.keys.data() + at * std::size_t(kl), leftKey, std::size_t(kl));
    node.recnos[at] = leftRecno;
    node.keys.insert(node.keys.begin() + std::ptrdiff_t((at + 1) * std::size_t(kl)), rightKey, rightKey + kl);
    node.recnos.insert(node.recnos.begin() + std::ptrdiff_t(at + 1), rightRecno);
    node.children.insert(node.children.begin() + std::ptrdiff_t(at + 1), right);
    const bool last = at + 1 == node.size() - 1;
    if (int(node.size()) <= interiorCapacity(kl)) {
        writeNode(step.page, node, tag);
        if (last) setLastKey(tag, path, rightKey, rightRecno);
        return;
    }
    const std::size_t n = node.size(), m = n / 2;
    const std::uint32_t newPage = allocate();
    Node upper;
    upper.attributes = std::uint16_t(node.attributes & ~kRoot);
    upper.left = step.page;
    upper.right = node.right;
    upper.recnos.assign(node.recnos.begin() + std::ptrdiff_t(m), node.recnos.end());
    upper.children.assign(node.children.begin() + std::ptrdiff_t(m), node.children.end());
    upper.keys.assign(node.keys.begin() + std::ptrdiff_t(m * std::size_t(kl)), node.keys.end());
    node.recnos.resize(m);
    node.children.resize(m);
    node.keys.resize(m * std::size_t(kl));
    node.attributes = std::uint16_t(node.attributes & ~kRoot);
    patchLink(node.right, 4, newPage);
    node.right = newPage;
    writeNode(step.page, node, tag);
    writeNode(newPage, upper, tag);
    insertInParent(tag, path, step.page, newPage, node.keys.data() + (m - 1) * std::size_t(kl),
                   node.recnos[m - 1], upper.keys.data() + (upper.size() - 1) * std::size_t(kl),
                   upper.recnos.back());
}

bool CompoundIndex::remove(int tagNumber, const QByteArray& key, std::uint32_t recno) {
    const CdxTag& tag = m_tags[std::size_t(tagNumber)];
    const int kl = tag.keyLength;
    if (key.size() != kl || recno == 0) return false;
    std::vector<Step> path;
    const std::uint32_t leafPage = descend(tag, key, recno, &path);
    Node leaf;
    readNode(leafPage, tag, leaf);
    bool exact = false;
    const std::size_t pos = positionIn(leaf, key, recno, kl, exact);
    if (!exact) return false;
    const bool last = pos + 1 == leaf.size();
    leaf.keys.erase(leaf.keys.begin() + std::ptrdiff_t(pos * std::size_t(kl)),
                    leaf.keys.begin() + std::ptrdiff_t((pos + 1) * std::size_t(kl)));
    leaf.recnos.erase(leaf.recnos.begin() + std::ptrdiff_t(pos));
    leaf.dup.erase(leaf.dup.begin() + std::ptrdiff_t(pos));
    leaf.trail.erase(leaf.trail.begin() + std::ptrdiff_t(pos));
    if (pos < leaf.size()) compress(leaf, pos, kl, tag.pad);
    if (leaf.size() > 0 || path.empty()) {
        writeNode(leafPage, leaf, tag);
        if (last && leaf.size() > 0)
            setLastKey(tag, path, leaf.keys.data() + (leaf.size() - 1) * std::size_t(kl), leaf.recnos.back());
        return true;
    }
    // An empty leaf leaves the chain and its parent.
    patchLink(leaf.left, 8, leaf.right);
    patchLink(leaf.right, 4, leaf.left);
    release(leafPage);
    removeFromParent(tag, path);
    return true;
}

void CompoundIndex::removeFromParent(const CdxTag& tag, std::vector<Step> path) {
    const int kl = tag.keyLength;
    const Step step = path.back();
    path.pop_back();
    Node node;
    readNode(step.page, tag, node);
    const std::size_t at = std::size_t(step.index);
    const bool last = at + 1 == node.size();
    node.keys.erase(node.keys.begin() + std::ptrdiff_t(at * std::size_t(kl)),
                    node.keys.begin() + std::ptrdiff_t((at + 1) * std::size_t(kl)));
    node.recnos.erase(node.recnos.begin() + std::ptrdiff_t(at));
    node.children.erase(node.children.begin() + std::ptrdiff_t(at));
    if (node.size() == 0) {
        if (path.empty()) {
            // The whole tag is empty: its root becomes an empty leaf.
            Node empty;
            empty.attributes = kRoot | kLeaf;
            writeNode(step.page, empty, tag);
            return;
        }
        patchLink(node.left, 8, node.right);
        patchLink(node.right, 4, node.left);
        release(step.page);
        removeFromParent(tag, path);
        return;
    }
    if (path.empty() && node.size() == 1) {
        // A root with one child: the child becomes the root.
        const std::uint32_t child = node.children[0];
        char* c = change(child);
        putLe16(c, le16(c) | kRoot);
        setRoot(tag, child);
        release(step.page);
        return;
    }
    writeNode(step.page, node, tag);
    if (last)
        setLastKey(tag, path, node.keys.data() + (node.size() - 1) * std::size_t(kl), node.recnos.back());
}

std::vector<CdxEntry> CompoundIndex::walk(int tagNumber) {
    const CdxTag& tag = m_tags[std::size_t(tagNumber)];
    const int kl = tag.keyLength;
    std::vector<CdxEntry> entries;
    std::set<std::uint32_t> seen;
    // per level, the pages in key order, to check the sibling links afterwards
    std::vector<std::vector<std::uint32_t>> levels;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> levelLinks;
    int leafDepth = -1;

    std::function<void(std::uint32_t, int, const QByteArray&, std::uint32_t, bool)> visit =
        [&](std::uint32_t p, int depth, const QByteArray& lastKey, std::uint32_t lastRecno, bool isRoot) {
            if (depth > kMaxDepth)
                fail(QStringLiteral("tag %1 is deeper than any index can be").arg(tag.name));
            if (!seen.insert(p).second)
                fail(QStringLiteral("tag %1 reaches the page at %2 twice").arg(tag.name).arg(p));
            Node node;
            readNode(p, tag, node);
            if (bool(node.attributes & kRoot) != isRoot)
                fail(QStringLiteral("the page at %1 of tag %2 is marked %3")
                         .arg(p)
                         .arg(tag.name, isRoot ? QStringLiteral("not root") : QStringLiteral("root")));
            if (int(levels.size()) <= depth) {
                levels.resize(std::size_t(depth) + 1);
                levelLinks.resize(std::size_t(depth) + 1);
            }
            levels[std::size_t(depth)].push_back(p);
            levelLinks[std::size_t(depth)].emplace_back(node.left, node.right);
            for (std::size_t i = 1; i < node.size(); ++i)
                if (compareEntries(node.keys.data() + (i - 1) * std::size_t(kl), node.recnos[i - 1],
                                   node.keys.data() + i * std::size_t(kl), node.recnos[i], kl) >= 0)
                    fail(QStringLiteral("the page at %1 of tag %2 is out of order").arg(p).arg(tag.name));
            if (!isRoot && node.size() == 0)
                fail(QStringLiteral("the page at %1 of tag %2 is empty").arg(p).arg(tag.name));
            if (!isRoot && (node.size() == 0 ||
                            compareEntries(node.keys.data() + (node.size() - 1) * std::size_t(kl),
                                           node.recnos.back(), lastKey.constData(), lastRecno, kl) != 0))
                fail(QStringLiteral("the key above the page at %1 of tag %2 is not its last key")
                         .arg(p)
                         .arg(tag.name));
            if (node.attributes & kLeaf) {
                if (leafDepth >= 0 && leafDepth != depth)
                    fail(QStringLiteral("the leaves of tag %1 lie at different depths").arg(tag.name));
                leafDepth = depth;
                for (std::size_t i = 0; i < node.size(); ++i) {
                    CdxEntry e;
                    e.key = QByteArray(node.keys.data() + i * std::size_t(kl), kl);
                    e.recno = node.recnos[i];
                    if (!entries.empty() &&
                        compareEntries(entries.back().key.constData(), entries.back().recno,
                                       e.key.constData(), e.recno, kl) >= 0)
                        fail(QStringLiteral("the leaves of tag %1 are out of order").arg(tag.name));
                    entries.push_back(std::move(e));
                }
                return;
            }
            if (node.size() == 0) fail(QStringLiteral("the interior page at %1 is empty").arg(p));
            for (std::size_t i = 0; i < node.size(); ++i)
                visit(node.children[i], depth + 1, QByteArray(node.keys.data() + i * std::size_t(kl), kl),
                      node.recnos[i], false);
        };
    visit(rootOf(tag), 0, QByteArray(), 0, true);
    for (std::size_t d = 0; d < levels.size(); ++d) {
        const auto& pages = levels[d];
        const auto& l = levelLinks[d];
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::uint32_t wantLeft = i == 0 ? kNone : pages[i - 1];
            const std::uint32_t wantRight = i + 1 == pages.size() ? kNone : pages[i + 1];
            if (l[i].first != wantLeft || l[i].second != wantRight)
                fail(QStringLiteral("the page at %1 of tag %2 is not linked to its neighbours")
                         .arg(pages[i])
                         .arg(tag.name));
        }
    }
    return entries;
}

void CompoundIndex::write(PositionedFile& file, const std::vector<CdxTagBuild>& tags,
                          const std::function<std::vector<CdxEntry>(std::size_t)>& entriesOf) {
    file.truncate(0);
    auto header = [](char* h, int keyLength, std::uint8_t options, std::uint32_t root,
                     const QByteArray& expression) {
        putLe32(h, root);
        putLe32(h + 4, 0);
        putLe16(h + 12, std::uint32_t(keyLength));
        h[14] = char(options);
        h[15] = 1;
        const std::uint32_t keyLen = std::uint32_t(expression.size() + 1);
        putLe16(h + 504, keyLen); // the FOR expression, empty, right after the key expression
        putLe16(h + 506, 1);
        putLe16(h + 508, 0);
        putLe16(h + 510, keyLen);
        std::memcpy(h + 512, expression.constData(), std::size_t(expression.size()));
    };
    // the tags in name order in the directory
    std::vector<std::pair<QByteArray, std::uint32_t>> directory;
    std::uint64_t end = kHeaderSize + kPage; // the file header and the directory's leaf come first
    for (std::size_t ti = 0; ti < tags.size(); ++ti) {
        const CdxTagBuild& t = tags[ti];
        const int kl = t.keyLength;
        const QByteArray name = t.name.toUpper().toLatin1().left(10);
        if (kl < 1 || kl > 240 || name.isEmpty())
            vb::Raise(vb::err::InvalidProcedureCall,
                      QStringLiteral("Cannot build the tag %1 with the key length %2").arg(t.name).arg(kl));
        std::vector<CdxEntry> entries = entriesOf(ti);
        std::sort(entries.begin(), entries.end(), [&](const CdxEntry& a, const CdxEntry& b) {
            return compareEntries(a.key.constData(), a.recno, b.key.constData(), b.recno, kl) < 0;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].key.size() != kl)
                vb::Raise(vb::err::InvalidProcedureCall,
                          QStringLiteral("A key of the tag %1 is not %2 bytes long").arg(t.name).arg(kl));
            if (t.candidate && i > 0 && entries[i].key == entries[i - 1].key)
                vb::Raise(err::KeyNotUnique, QStringLiteral("Uniqueness of index %1 is violated").arg(t.name),
                          QStringLiteral("dbase"));
        }
        const std::uint64_t at = end;
        directory.emplace_back(name.leftJustified(10, ' '), std::uint32_t(at));
        std::vector<char> out(kHeaderSize, '\0'); // this tag's header, then its pages
        auto place = [&](std::size_t local) { return std::uint32_t(at + local); };

        struct Level {
            std::vector<std::uint32_t> pages; // offsets within out
            std::vector<char> lastKeys;
            std::vector<std::uint32_t> lastRecnos;
        };
        auto link = [&](const std::vector<std::uint32_t>& pages) {
            for (std::size_t k = 0; k < pages.size(); ++k) {
                putLe32(out.data() + pages[k] + 4, k == 0 ? kNone : place(pages[k - 1]));
                putLe32(out.data() + pages[k] + 8, k + 1 == pages.size() ? kNone : place(pages[k + 1]));
            }
        };
        // leaves, filled as full as they go, chained left to right
        Level level;
        Node leaf;
        std::size_t i = 0;
        do {
            leaf = Node();
            int stored = 0;
            std::uint32_t maxRecno = 0;
            while (i < entries.size()) {
                push(leaf, entries[i].key.constData(), entries[i].recno, kl, t.pad);
                const std::size_t n = leaf.size();
                const int adding = kl - leaf.trail[n - 1] - leaf.dup[n - 1];
                const std::uint32_t most = std::max(maxRecno, entries[i].recno);
                if (int(n) * leafLayout(kl, most).bytes + stored + adding > kLeafRoom) {
                    leaf.keys.resize(leaf.keys.size() - std::size_t(kl));
                    leaf.recnos.pop_back();
                    leaf.dup.pop_back();
                    leaf.trail.pop_back();
                    break;
                }
                stored += adding;
                maxRecno = most;
                ++i;
            }
            const std::uint32_t local = std::uint32_t(out.size());
            out.resize(out.size() + kPage, '\0');
            level.pages.push_back(local);
            if (!leaf.recnos.empty()) {
                level.lastKeys.insert(level.lastKeys.end(), leaf.keys.end() - kl, leaf.keys.end());
                level.lastRecnos.push_back(leaf.recnos.back());
            }
            encodeLeaf(out.data() + local, kLeaf, kNone, kNone, leaf, 0, leaf.size(), kl);
        } while (i < entries.size());
        entries = {};
        link(level.pages);
        // interior levels up to a single root
        const std::size_t cap = std::size_t(interiorCapacity(kl));
        while (level.pages.size() > 1) {
            Level up;
            for (std::size_t k = 0; k < level.pages.size(); k += cap) {
                Node node;
                const std::size_t last = std::min(level.pages.size(), k + cap);
                for (std::size_t c = k; c < last; ++c) {
                    node.children.push_back(place(level.pages[c]));
                    node.recnos.push_back(level.lastRecnos[c]);
                    node.keys.insert(node.keys.end(),
                                     level.lastKeys.begin() + std::ptrdiff_t(c * std::size_t(kl)),
                                     level.lastKeys.begin() + std::ptrdiff_t((c + 1) * std::size_t(kl)));
                }
                const std::uint32_t local = std::uint32_t(out.size());
                out.resize(out.size() + kPage, '\0');
                encodeInterior(out.data() + local, node, kl);
                up.pages.push_back(local);
                up.lastKeys.insert(up.lastKeys.end(), node.keys.end() - kl, node.keys.end());
                up.lastRecnos.push_back(node.recnos.back());
            }
            link(up.pages);
            level = std::move(up);
        }
        const std::uint32_t root = level.pages[0];
        putLe16(out.data() + root, le16(out.data() + root) | kRoot);
        header(out.data(), kl, std::uint8_t(0x60 | (t.candidate ? 0x04 : 0)), place(root),
               t.expression.toLatin1());
        if (at + out.size() > 0xFFFFFFFFull - kPage)
            vb::Raise(vb::err::DiskFull, QStringLiteral("The index %1 would pass 4 GB").arg(file.path()));
        file.writeAt(at, out.data(), out.size());
        end = at + out.size();
    }
    // the directory: the compact, compound and structural marks, tag names as keys
    std::sort(directory.begin(), directory.end());
    Node names;
    for (const auto& [name, offset] : directory)
        push(names, name.constData(), offset, 10, ' ');
    if (!leafFits(names, 0, names.size(), 10))
        vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("Too many tags for one index file"));
    std::vector<char> first(kHeaderSize + kPage, '\0');
    header(first.data(), 10, 0xE0, kHeaderSize, QByteArray());
    encodeLeaf(first.data() + kHeaderSize, kRoot | kLeaf, kNone, kNone, names, 0, names.size(), 10);
    file.writeAt(0, first.data(), first.size());
}

} // namespace dbase

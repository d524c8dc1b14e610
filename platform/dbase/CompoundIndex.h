#pragma once
// Compound index files (.cdx): a directory of tags, each a B-tree of 512-byte
// pages. Interior pages hold whole keys, each with the record number and the
// page of the child whose last key it is; leaf pages hold compressed keys
// (leading bytes shared with the previous key and trailing pad bytes are not
// stored) with their record numbers, and are chained left and right. Keys
// compare as bytes, then by record number (1-based, as the file stores them).
//
// Pages are read with positioned reads into a cache that is valid while the
// caller holds the index lock; the release of the lock is preceded by
// suspendCache() and the next lock followed by resumeCache(), which keeps the
// pages only when the file is as we left it. Changes are made in the cache; the pages they touch are first
// handed to the table's journal with their old bytes, and written by flush()
// once the journal is sealed. Every structure read from the file is checked
// against the file: a damaged index is error 321, never a crash or a loop.

#include "platform/dbase/PositionedFile.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace dbase {

class TableJournal;

namespace err {
constexpr std::int32_t KeyNotUnique = 1884; // a second record under the key of a candidate tag
}

struct CdxTag {
    QString name;       // as stored (upper case)
    QString expression; // the key expression
    QString filter;     // the FOR expression; empty when none
    std::uint32_t header = 0;
    int keyLength = 0;
    std::uint8_t options = 0;
    bool descending = false;
    bool collated = false; // the header marks a collation other than the byte order
    char pad = ' ';        // trailing byte left out of leaf keys: blank for texts, 0 otherwise

    bool unique() const { return options & 0x01; }
    bool candidate() const { return options & 0x04; }
    bool hasFilter() const { return (options & 0x08) || !filter.isEmpty(); }
};

struct CdxEntry {
    QByteArray key;
    std::uint32_t recno = 0; // 1-based
};

// A tag to write into a new index file.
struct CdxTagBuild {
    QString name;
    QString expression;
    int keyLength = 0;
    bool candidate = false;
    char pad = ' ';
};

class CompoundIndex {
public:
    static constexpr std::uint32_t kPage = 512;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    explicit CompoundIndex(PositionedFile& file);

    // Reads the tag directory. Throws VbError 321 when the file is not a compound index.
    void load();
    const std::vector<CdxTag>& tags() const { return m_tags; }
    int tagIndex(const QString& name) const; // case-insensitive; -1 when none
    void setPad(int tag, char pad) { m_tags[std::size_t(tag)].pad = pad; }

    // --- reading (the index lock held, shared at least) ---

    // Walks the entries of a tag in order from the first that is not below
    // (key, recno) (a recno of 0 stands below every record); `visit` returns
    // false to stop. A shorter key compares as its prefix of the tag's keys.
    void scanFrom(int tag, const QByteArray& key, std::uint32_t recno,
                  const std::function<bool(const char* key, std::uint32_t recno)>& visit);
    void scanAll(int tag, const std::function<bool(const char* key, std::uint32_t recno)>& visit);
    // Whether (key, recno) is in the tag.
    bool contains(int tag, const QByteArray& key, std::uint32_t recno);

    // Checks the whole tree of a tag (order, levels, links, interior keys, page
    // contents) and returns its entries in order. Throws VbError 321 naming the fault.
    std::vector<CdxEntry> walk(int tag);

    // --- changing (the index lock held exclusively, a journal begun) ---

    void beginChange(TableJournal* journal) { m_journal = journal; }
    // The changes of one record: undoStep() puts every page it touched back as
    // it was before beginStep(), so that a record that fails leaves the others.
    void beginStep();
    void endStep();
    void undoStep();
    std::size_t dirtyPages() const { return m_dirty.size(); }
    void insert(int tag, const QByteArray& key, std::uint32_t recno);
    // False when the entry was not there.
    bool remove(int tag, const QByteArray& key, std::uint32_t recno);
    bool changed() const { return !m_dirty.empty(); }
    // The file's size as this object knows it (its own pages included).
    std::uint64_t fileSize() const { return m_size; }
    // Counts the change in the file's change counter, which other programs of the
    // family watch to know that their cached pages are stale; before the journal is sealed.
    void countChange();
    // Writes the changed pages (after the journal is sealed).
    void flush();
    // Forgets the cache, changed pages included (nothing was written of them).
    void dropCache();
    // Before the index lock is given up (nothing left unwritten): notes the
    // file's change counter and size. After it is taken again: the cached pages
    // stay when both are as noted (every writer of the family counts its
    // changes there, which is how its own caches stay right), else they go.
    void suspendCache();
    void resumeCache();

    // Writes a new index file with these tags (the file is emptied first);
    // `entriesOf` gives the entries of tag i, in any order, when it is written.
    static void write(PositionedFile& file, const std::vector<CdxTagBuild>& tags,
                      const std::function<std::vector<CdxEntry>(std::size_t)>& entriesOf);

private:
    struct Page {
        std::array<char, kPage> bytes;
        bool dirty = false;
    };

public:
    // A page's entries, whole: leaves without children, interior pages with them.
    struct Node {
        std::uint16_t attributes = 0;
        std::uint32_t left = kNone, right = kNone;
        std::vector<std::uint32_t> recnos;
        std::vector<std::uint32_t> children;
        std::vector<char> keys; // recnos.size() keys of the tag's key length
        // leaves: per entry the leading bytes it shares with the previous key
        // and its trailing pad bytes, which the page does not store
        std::vector<std::uint8_t> dup, trail;
        std::size_t size() const { return recnos.size(); }
    };

private:
    struct Step {
        std::uint32_t page;
        int index;
    };

    [[noreturn]] void fail(const QString& what) const;
    const char* page(std::uint32_t offset);
    char* change(std::uint32_t offset);
    std::uint32_t allocate();
    void release(std::uint32_t offset);

    bool isLeaf(const char* p) const;
    void readNode(std::uint32_t offset, const CdxTag& tag, Node& out);
    void writeNode(std::uint32_t offset, const Node& node, const CdxTag& tag);
    void patchLink(std::uint32_t offset, int at, std::uint32_t value);
    std::uint32_t rootOf(const CdxTag& tag);
    void setRoot(const CdxTag& tag, std::uint32_t root);

    // Descends to the leaf that holds (key, recno) or would hold it.
    std::uint32_t descend(const CdxTag& tag, const QByteArray& key, std::uint32_t recno,
                          std::vector<Step>* path);
    void setLastKey(const CdxTag& tag, std::vector<Step> path, const char* key, std::uint32_t recno);
    // Puts an entry into a leaf page in its own layout; false (nothing changed)
    // when it does not fit that way.
    bool insertInLeaf(std::uint32_t offset, const CdxTag& tag, const QByteArray& key, std::uint32_t recno,
                      bool& last);
    void insertInParent(const CdxTag& tag, std::vector<Step> path, std::uint32_t left, std::uint32_t right,
                        const char* leftKey, std::uint32_t leftRecno, const char* rightKey,
                        std::uint32_t rightRecno);
    void removeFromParent(const CdxTag& tag, std::vector<Step> path);
    void scanTree(const CdxTag& tag, std::uint32_t root,
                  const std::function<bool(const char*, std::uint32_t)>& visit);
    void walkLeaves(const CdxTag& tag, std::uint32_t leaf, std::size_t first,
                    const std::function<bool(const char*, std::uint32_t)>& visit);

    void loadTag(std::uint32_t header, const QByteArray& name);

    PositionedFile& m_file;
    std::vector<CdxTag> m_tags;
    // The pages read and changed, at most kCachePages of them unless more are
    // changed: a page only read makes room for another by the clock rule (a page
    // used since the hand last passed it gets another round).
    class PageCache {
    public:
        static constexpr std::size_t kCachePages = 65536; // 32 MB
        Page* find(std::uint32_t offset);
        Page& insert(std::uint32_t offset); // a fresh page (its bytes as they were)
        void erase(std::uint32_t offset);
        void clear();

    private:
        // open addressing: page offset to slot, kNone for an empty place
        void grow();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> m_table;
        std::size_t m_filled = 0;
        std::deque<Page> m_slots; // stable places
        std::vector<std::uint32_t> m_offsetOf;
        std::vector<std::uint8_t> m_used;
        std::vector<std::uint32_t> m_free;
        std::size_t m_hand = 0;
    };
    PageCache m_pages;
    std::vector<std::uint32_t> m_dirty;
    std::uint64_t m_end = 0; // where a new page goes when the free list is empty
    std::uint64_t m_size = 0;
    bool m_suspended = false;
    std::uint32_t m_suspendedCounter = 0;
    TableJournal* m_journal = nullptr;
    struct Saved {
        bool existed = false;
        bool dirty = false;
        std::array<char, kPage> bytes;
    };
    bool m_stepActive = false;
    std::unordered_map<std::uint32_t, Saved> m_stepSaved;
    std::uint64_t m_stepEnd = 0;
    std::size_t m_stepDirty = 0;
};

} // namespace dbase

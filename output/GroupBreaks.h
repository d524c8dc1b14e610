#pragma once
// The group levels of a banded report and the decisions when their headers
// and footers print. Every level has a header and a footer entry
// (clsGroupFmt) with its key fields (this and every outer level's), its
// section and the key of the group it printed last; the report loop runs the
// header pass before a record's detail line and the footer pass after moving
// past it. No display: what prints goes to a sink, the report's renderer or a
// test's recorder.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class clsVariable;

class clsGroupFmt {
public:
    QString GroupCriteria;           // this and the outer levels' fields, ","-separated, outermost first
    QString NextLevelGroupCriteria;  // the detail section's fields
    QString GroupValue;              // the key of the group last printed
    std::int16_t GroupLevel = 0;     // 1 for the outermost level
    QString GroupFormat;             // the section
    QString HeaderFooter;            // "H" or "F"
    clsVariable* DetCount = nullptr; // the level's detail count (owned by the variables)
};

// The report's group entries, keyed by GroupCriteria and "H" or "F", in the
// order they were added: innermost level first.
class GroupFormatList {
public:
    // Raises error 457 for a key already present.
    clsGroupFmt& Add(std::unique_ptr<clsGroupFmt> entry, const QString& key);
    int Count() const { return int(m_entries.size()); }
    // By 1-based position (error 9 outside).
    clsGroupFmt& Item(int position);
    // By key (exact); nullptr when there is none.
    clsGroupFmt* Find(const QString& key);

private:
    struct Entry {
        QString key;
        std::unique_ptr<clsGroupFmt> group;
    };
    std::vector<Entry> m_entries;
};

// The key of a field list for the current record ("<EOF>" after the last).
using GroupKeyReader = std::function<QString(const QString& fieldList)>;
// Prints a group's section, with a page break after it when asked.
using GroupSectionPrinter = std::function<void(const clsGroupFmt& group, bool pageBreak)>;

// kind "H": the headers, outer levels first, of every level whose key changed
// to a non-empty one; each header's key also goes to its level's footer.
// Any other kind: the footers, inner levels first, of every level whose key
// changed, a page break after a level whose fields end in "*"; a footer whose
// section ends in "*" is skipped while its group counted no detail records.
void ProcessGroupBreaks(GroupFormatList& groups, const QString& kind, const GroupKeyReader& keyOf,
                        const GroupSectionPrinter& print);

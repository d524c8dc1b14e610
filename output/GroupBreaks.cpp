/*
 * Prints group headers and footers by comparing the key read for the current record with the
 * GroupValue each entry remembers. The header pass also hands its keys to the footers, so that the
 * footer pass, run after the record set has moved on, can tell which groups have ended. Entries
 * are allocated singly, so references to them outlast growth of the list.
 */
#include "output/GroupBreaks.h"

#include "output/ReportVariables.h"
#include "platform/vb/VbError.h"

clsGroupFmt& GroupFormatList::Add(std::unique_ptr<clsGroupFmt> entry, const QString& key) {
    if (Find(key))
        vb::Raise(457, QStringLiteral("This key is already associated with an element of this collection"));
    m_entries.push_back({key, std::move(entry)});
    return *m_entries.back().group;
}

clsGroupFmt& GroupFormatList::Item(int position) {
    if (position < 1 || position > Count()) vb::Raise(vb::err::SubscriptOutOfRange);
    return *m_entries[std::size_t(position - 1)].group;
}

clsGroupFmt* GroupFormatList::Find(const QString& key) {
    for (Entry& entry : m_entries)
        if (entry.key == key) return entry.group.get();
    return nullptr;
}

namespace {

bool CountedNoDetail(const clsGroupFmt& group) {
    if (!group.DetCount) return true;
    const QVariant count = group.DetCount->Value();
    return !count.isValid() || count.toDouble() <= 0;
}

} // namespace

void ProcessGroupBreaks(GroupFormatList& groups, const QString& kind, const GroupKeyReader& keyOf,
                        const GroupSectionPrinter& print) {
    if (kind == QLatin1String("H")) {
        // Entries were added innermost first, so walking backwards prints the outer headers before
        // the inner ones.
        for (int i = groups.Count(); i >= 1; --i) {
            clsGroupFmt& header = groups.Item(i);
            if (header.HeaderFooter != QLatin1String("H")) continue;
            const QString key = keyOf(header.GroupCriteria);
            if (key != header.GroupValue && !key.isEmpty()) {
                print(header, false);
                header.GroupValue = key;
            }
            // The footer gets the key even when the header did not print. With "US" stored here, a
            // next record of "FR" makes the footer pass see a difference and close "US".
            if (clsGroupFmt* footer = groups.Find(header.GroupCriteria + QLatin1Char('F')))
                footer->GroupValue = key;
        }
        return;
    }
    for (int i = 1; i <= groups.Count(); ++i) {
        clsGroupFmt& footer = groups.Item(i);
        if (footer.HeaderFooter != QLatin1String("F")) continue;
        const QString key = keyOf(footer.GroupCriteria);
        if (key == footer.GroupValue || key.isEmpty()) continue;
        // Skipping leaves GroupValue as it was; the next header pass overwrites it.
        if (footer.GroupFormat.endsWith(QLatin1Char('*')) && CountedNoDetail(footer)) continue;
        print(footer, footer.GroupCriteria.endsWith(QLatin1Char('*')));
        footer.GroupValue = key;
    }
}

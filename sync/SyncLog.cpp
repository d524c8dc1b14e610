/*
 * Keeps the log rows of a run in memory and writes them out as a text section. Rows, keys and
 * index entries are added together and share one position, and emptying only marks rows, so
 * positions stay valid until create clears everything. create has to come first, since it supplies
 * the code page that cutting, keys and padding use; that object is borrowed and must outlive its
 * use here.
 */
#include "sync/SyncLog.h"

#include "sync/RecordFields.h"

#include "platform/dbase/CodePage.h"
#include "platform/vb/Strings.h"

#include <QFile>
#include <algorithm>

namespace brevio {

void SyncLog::create(const dbase::TextCodec& codec) {
    m_codec = &codec;
    m_rows.clear();
    m_keys.clear();
    m_index.clear();
}

void SyncLog::empty() {
    for (SyncLogRow& row : m_rows)
        row.deleted = true;
}

QString SyncLog::cut(const QString& text, int width) const {
    if (m_codec->isSingleByte() && text.size() <= width) return text; // a byte a character: it fits
    // Cut by encoded bytes, not characters, so that the text fits its field in a code page with
    // several bytes a character.
    const QByteArray bytes = m_codec->encode(text, width);
    return m_codec->decode(bytes.constData(), bytes.size());
}

QByteArray SyncLog::key(const QString& bcode, const QString& fn, qint64 user, qint64 group) const {
    // Adding and searching build the key with the same cuts, so a 70-character fn in a single-byte
    // code page is found by its first 60 characters. Names that differ only after that share a
    // key.
    return m_codec->encode(vb::Trim(cut(bcode, 12)) + vb::Trim(cut(fn, 60)) + Str10(user) + Str10(group));
}

void SyncLog::add(const SyncLogRow& row) {
    SyncLogRow r = row;
    r.bcode = cut(r.bcode, 12);
    r.fn = cut(r.fn, 60);
    r.fn_a = cut(r.fn_a, 100);
    r.stats = cut(r.stats, 10);
    r.med = cut(r.med, 60);
    r.art = cut(r.art, 60);
    QByteArray k = key(r.bcode, r.fn, r.user_id, r.group_id);
    // The size before the push is the position the new row will get, so this must precede the
    // push_back below.
    m_index.emplace(k, m_rows.size());
    m_keys.push_back(std::move(k));
    m_rows.push_back(r);
}

SyncLogRow* SyncLog::find(const QString& bcode, const QString& fn, qint64 user, qint64 group) {
    auto [first, last] = m_index.equal_range(key(bcode, fn, user, group));
    // Several rows can share a key, and deleted ones remain in the index. The pointer returned is
    // good only until the next add, which may move the rows; changing a key field through it would
    // leave the index behind.
    for (auto it = first; it != last; ++it)
        if (!m_rows[it->second].deleted) return &m_rows[it->second];
    return nullptr;
}

std::vector<const SyncLogRow*> SyncLog::rows() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].deleted) order.push_back(i);
    // Keys compare as bytes; rows with equal keys keep the order in which they were added.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_keys[a] < m_keys[b]; });
    std::vector<const SyncLogRow*> out;
    out.reserve(order.size());
    for (std::size_t i : order)
        out.push_back(&m_rows[i]);
    return out;
}

QByteArray SyncLog::padded(const QString& text, int width) const {
    QByteArray bytes = m_codec->encode(text, width);
    // Relies on encode giving no more than width bytes, as the count of blanks must not be
    // negative.
    return bytes + QByteArray(width - bytes.size(), ' ');
}

void SyncLog::emitSection(const QDateTime& now, const std::function<bool(const QByteArray&)>& sink) const {
    const QByteArray crlf = "\r\n";
    const QByteArray rule = "**" + QByteArray(306, '-') + "**" + crlf;
    QByteArray out = "**" + QByteArray(306, '*') + "**" + crlf;
    out += " Web Syncronisation Log as on : " + DateTimeText(now).toLatin1() + crlf;
    out += rule;
    // The inner widths are the field plus a blank on either side, for example 12 + 2 = 14 for
    // bcode.
    const std::pair<const char*, int> columns[] = {
        {"  Updated Time", 20}, {"    B.Code", 14}, {" File", 102},      {" Status", 12},
        {" Media", 62},         {" Article", 62},   {"    User Id", 12}, {"   Group Id", 16}};
    QByteArray header;
    for (const auto& [title, width] : columns) {
        if (!header.isEmpty()) header += '|';
        header += QByteArray(title).leftJustified(width, ' ');
    }
    out += header + crlf;
    out += rule;
    // written a share at a time: a run of many records makes a long section
    constexpr qsizetype kShare = 1 << 16;
    out.reserve(kShare + 1024);
    for (const SyncLogRow* r : rows()) {
        out += DateTimeText(r->dwnt).toLatin1();
        out += " | ";
        out += padded(r->bcode, 12);
        out += " | ";
        // The File column shows fn_a, not the fn used in the key.
        out += padded(r->fn_a, 100);
        out += " | ";
        out += padded(r->stats, 10);
        out += " | ";
        out += padded(r->med, 60);
        out += " | ";
        out += padded(r->art, 60);
        out += " | ";
        out += Str10(r->user_id).toLatin1();
        out += " | ";
        out += Str10(r->group_id).toLatin1();
        out += crlf;
        // Checked after whole rows, so a share never splits one. A refusal by the sink ends the
        // section without its closing line.
        if (out.size() >= kShare) {
            if (!sink(out)) return;
            out.clear();
        }
    }
    out += "**" + QByteArray(306, '=') + "**" + crlf;
    sink(out);
}

QByteArray SyncLog::section(const QDateTime& now) const {
    QByteArray all;
    emitSection(now, [&](const QByteArray& share) {
        all += share;
        return true;
    });
    return all;
}

bool SyncLog::writeSection(const QString& path, const QDateTime& now) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    bool ok = true;
    // The assignment keeps the last result; a short write returns false and stops the shares, so
    // no later success can hide it. Shares already written stay in the file.
    emitSection(now, [&](const QByteArray& share) { return ok = file.write(share) == share.size(); });
    return ok && file.flush();
}

} // namespace brevio

#include "sync/SyncLog.h"

#include "sync/RecordFields.h"

#include "platform/dbase/CodePage.h"
#include "platform/vb/Strings.h"

#include <QFile>

namespace brevio {

void SyncLog::create(const dbase::TextCodec& codec) {
    m_codec = &codec;
    m_rows.clear();
    m_index.clear();
}

void SyncLog::empty() {
    for (SyncLogRow& row : m_rows)
        row.deleted = true;
}

QString SyncLog::cut(const QString& text, int width) const {
    if (m_codec->isSingleByte() && text.size() <= width) return text; // a byte a character: it fits
    const QByteArray bytes = m_codec->encode(text, width);
    return m_codec->decode(bytes.constData(), bytes.size());
}

QByteArray SyncLog::key(const QString& bcode, const QString& fn, qint64 user, qint64 group) const {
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
    m_index.emplace(key(r.bcode, r.fn, r.user_id, r.group_id), m_rows.size());
    m_rows.push_back(r);
}

SyncLogRow* SyncLog::find(const QString& bcode, const QString& fn, qint64 user, qint64 group) {
    auto [first, last] = m_index.equal_range(key(bcode, fn, user, group));
    for (auto it = first; it != last; ++it)
        if (!m_rows[it->second].deleted) return &m_rows[it->second];
    return nullptr;
}

std::vector<const SyncLogRow*> SyncLog::rows() const {
    std::vector<const SyncLogRow*> out;
    for (const auto& [k, i] : m_index)
        if (!m_rows[i].deleted) out.push_back(&m_rows[i]);
    return out;
}

QByteArray SyncLog::padded(const QString& text, int width) const {
    QByteArray bytes = m_codec->encode(text, width);
    return bytes + QByteArray(width - bytes.size(), ' ');
}

QByteArray SyncLog::section(const QDateTime& now) const {
    const QByteArray crlf = "\r\n";
    const QByteArray rule = "**" + QByteArray(306, '-') + "**" + crlf;
    QByteArray out = "**" + QByteArray(306, '*') + "**" + crlf;
    out += " Web Syncronisation Log as on : " + DateTimeText(now).toLatin1() + crlf;
    out += rule;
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
    for (const SyncLogRow* r : rows()) {
        out += DateTimeText(r->dwnt).toLatin1() + " | " + padded(r->bcode, 12) + " | " +
               padded(r->fn_a, 100) + " | " + padded(r->stats, 10) + " | " + padded(r->med, 60) + " | " +
               padded(r->art, 60) + " | " + Str10(r->user_id).toLatin1() + " | " +
               Str10(r->group_id).toLatin1() + crlf;
    }
    out += "**" + QByteArray(306, '=') + "**" + crlf;
    return out;
}

bool SyncLog::writeSection(const QString& path, const QDateTime& now) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = section(now);
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace brevio

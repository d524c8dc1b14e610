#pragma once
// Sync_Log: the records a run has newly stored (one row per file of each), with
// the fate of their page images in the window mode, and the section of
// "Sync_Log.log" written from it at the end of the run. Texts longer than
// their field are cut at its width; widths count the bytes of the clipping
// table's code page, which is also what the file receives.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <unordered_map>
#include <vector>

namespace dbase {
class TextCodec;
}

namespace brevio {

struct SyncLogRow {
    QDateTime dwnt;
    QString bcode; // 12
    QString fn;    // 60
    QString fn_a;  // 100
    QString stats; // 10
    QString med;   // 60
    QString art;   // 60
    qint64 user_id = 0;
    qint64 group_id = 0;
    bool deleted = false;
};

class SyncLog {
public:
    static constexpr const char* kFileName = "Sync_Log.log";

    // Creates the table empty, with its index Log_Id.
    void create(const dbase::TextCodec& codec);
    // Marks every row deleted: they disappear from searches and from the section.
    void empty();
    void add(const SyncLogRow& row);
    // The row of a record's file (not deleted), or null.
    SyncLogRow* find(const QString& bcode, const QString& fn, qint64 user, qint64 group);
    // The rows not deleted, in the order of Log_Id.
    std::vector<const SyncLogRow*> rows() const;

    QByteArray section(const QDateTime& now) const;
    // Appends the section; false when the file can be neither opened nor created.
    bool writeSection(const QString& path, const QDateTime& now) const;

private:
    QString cut(const QString& text, int width) const;
    QByteArray key(const QString& bcode, const QString& fn, qint64 user, qint64 group) const;
    QByteArray padded(const QString& text, int width) const;
    // The section in shares, to `sink` (which returns false to stop).
    void emitSection(const QDateTime& now, const std::function<bool(const QByteArray&)>& sink) const;

    const dbase::TextCodec* m_codec = nullptr;
    std::vector<SyncLogRow> m_rows;
    std::vector<QByteArray> m_keys;                           // Log_Id of each row
    std::unordered_multimap<QByteArray, std::size_t> m_index; // Log_Id to rows
};

} // namespace brevio

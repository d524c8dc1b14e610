/*
 * Brings a file of semicolon-separated records from a server or a folder into the clipping table.
 * The fetched file is read line by line, each line is mapped onto a record and stored, and a
 * record that the store reports as new is also logged and counted. Between records the loop lets
 * go of the tables at intervals so that other programs can reach them. Tables, log, code page,
 * configuration and host come from the shared context and have to be set up before an import
 * starts.
 */
#include "sync/RecordImport.h"

#include "sync/RecordFields.h"
#include "sync/SecondLanguage.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <thread>

namespace brevio {
namespace {

// The working file's lines, one after the other; a line ends with CR, LF or CR LF.
class LineReader {
public:
    explicit LineReader(QFile& file) : m_file(file) {}
    // Gives the next line without its line end. A last line that has no line end is still
    // returned, while a file that closes with a line break yields no extra empty line.
    bool next(QByteArray& line) {
        for (;;) {
            const qsizetype end = findEnd();
            if (end >= 0) {
                line = m_buffer.mid(m_pos, end - m_pos);
                m_pos = end + 1;
                if (m_buffer[end] == '\r') m_skipLf = true;
                return true;
            }
            if (m_eof) {
                if (m_pos >= m_buffer.size()) return false;
                line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            // Only the unfinished tail is kept before up to 1 MiB more is added, so memory follows
            // the longest line and not the file size. An empty read is taken as the end of the
            // file.
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            const QByteArray more = m_file.read(1 << 20);
            if (more.isEmpty()) m_eof = true;
            m_buffer += more;
        }
    }

private:
    qsizetype findEnd() {
        // The LF of a CR LF pair is passed over here, at the following call: "a", CR, LF, "b"
        // gives two lines, while "a", CR, CR, "b" gives an empty one between them.
        if (m_skipLf && m_pos < m_buffer.size()) {
            if (m_buffer[m_pos] == '\n') ++m_pos;
            m_skipLf = false;
        }
        for (qsizetype i = m_pos; i < m_buffer.size(); ++i)
            if (m_buffer[i] == '\n' || m_buffer[i] == '\r') {
                // a CR at the end of what is read may have its LF in the next read
                if (m_buffer[i] == '\r' && i + 1 == m_buffer.size() && !m_eof) return -1;
                return i;
            }
        return -1;
    }

    QFile& m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_skipLf = false;
};

// How often an import lets other programs at the tables: they wait half a
// second at most, and the index pages read stay cached that long.
constexpr qint64 kLockLeaseMs = 500;
// A writer of ours that waits says so (see dbase::kWaitingByte); the import
// looks this often, and then gives way for longer than such a writer waits
// between its tries.
constexpr qint64 kWaitersCheckMs = 20;
constexpr int kGiveWayMs = 150;

} // namespace

ImportResult RecordImport::run(const QString& address, bool localFolder, const QString& workFile, int userId,
                               int groupId, TextVariant variant) {
    Routine routine("RecordImport");
    m_library.forgetLookups();
    // The old file goes first because finding a file after the fetch is part of the test that a
    // new one arrived.
    if (QFile::exists(workFile)) QFile::remove(workFile);
    SYNC_STATEMENT("DownloadUrl(address, working file)");
    const bool fetched =
        localFolder ? m_library.DownloadLocal(address, workFile) : m_library.DownloadUrl(address, workFile);
    if (!fetched || !QFile::exists(workFile)) return {0, false};
    // The flag is true even when no record was new, which lets a caller tell an import without
    // news from a failed fetch.
    return {importFile(workFile, userId, groupId, variant), true};
}

int RecordImport::importFile(const QString& workFile, int userId, int groupId, TextVariant variant) {
    Routine routine("RecordImport");
    QFile file(workFile);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    LineReader lines(file);
    QByteArray line;
    int count = 0;
    qint64 number = 0;
    QElapsedTimer lease, waiters;
    lease.start();
    waiters.start();
    // The stop is checked before a line is taken, so a record already begun is still stored and
    // logged.
    while (!StopRequested() && lines.next(line)) {
        // Skipped lines count too, so the number shown can run ahead of the count returned.
        ++number;
        if (variant == TextVariant::Window) {
            m_context.host->notice(QStringLiteral("Updating data.....") + QString::number(number));
            m_context.host->keepResponsive();
        }
        ArtRecord record;
        if (!mapLine(line, record, userId, groupId, variant)) continue;
        SYNC_STATEMENT("InsertNew(record)");
        if (m_dataSet.InsertNew(record) == inserted::New) {
            logNewRecord(record);
            ++count;
        }
        bool giveWay = false;
        if (waiters.elapsed() >= kWaitersCheckMs) {
            giveWay = m_context.tables.othersWaiting();
            waiters.restart();
        }
        // A waiting writer gets the tables at once and a pause of 150 ms; a used-up lease of 500
        // ms only releases them, and the import goes straight on.
        if (giveWay || lease.elapsed() >= kLockLeaseMs) {
            m_context.tables.releaseAll();
            if (giveWay) std::this_thread::sleep_for(std::chrono::milliseconds(kGiveWayMs));
            lease.restart();
        }
    }
    m_context.tables.releaseAll();
    return count;
}

bool RecordImport::mapLine(const QByteArray& line, ArtRecord& r, int userId, int groupId,
                           TextVariant variant) const {
    // The vector is kept from call to call to reuse its storage. Its views point into the line, so
    // they hold only as long as that array is unchanged.
    thread_local std::vector<QByteArrayView> parts;
    Explode(QByteArrayView(line), ';', parts);
    if (parts.size() < 41) return false;
    const dbase::TextCodec& codec = *m_context.codec;
    // Positions count from 1, so position 3 is parts[2]. One past the end gives an empty view, as
    // 44 to 46 do on a line of just 41 fields.
    auto bytes = [&](int position) {
        return std::size_t(position) <= parts.size() ? parts[std::size_t(position) - 1] : QByteArrayView();
    };
    auto text = [&](int position) {
        const QByteArrayView b = bytes(position);
        return codec.decode(b.data(), b.size());
    };
    const std::pair<Art, int> texts[] = {
        {Art::CNTRY, 3},  {Art::BCODE, 5},  {Art::PG, 7},      {Art::NBPG, 8},    {Art::SIZ, 9},
        {Art::PHSZ, 10},  {Art::PGPOS, 11}, {Art::COL, 12},    {Art::PGDET, 13},  {Art::SUB, 14},
        {Art::ART, 16},   {Art::LAN, 18},   {Art::GRPS1, 21},  {Art::GRPS2, 22},  {Art::GRPS3, 23},
        {Art::GRPS4, 24}, {Art::FN, 29},    {Art::MED_CD, 38}, {Art::FN_ALL, 41}, {Art::SUMMARY, 45}};
    for (const auto& [field, position] : texts)
        r[field] = text(position);
    r[Art::SDAT] = ReadDate(text(4));
    r[Art::SDATUPL] = ReadDateTime(text(25));
    r[Art::VAL] = ReadNumber(bytes(19).toByteArray());
    r[Art::SPC] = ReadNumber(bytes(20).toByteArray());
    r[Art::USER_ID] = double(userId);
    r[Art::GROUP_ID] = double(groupId);
    // Both codes are cut from bcode, so the loop above must have run: ABCD12345678 gives ABCD and
    // ABCD1234.
    r[Art::PRDCD] = r.text(Art::BCODE).left(4);
    r[Art::BRDCD] = r.text(Art::BCODE).left(8);
    r[Art::PDF] = false;
    r[Art::PRINTED] = false;
    r[Art::TYPECOV] = QString();
    r[Art::COMMENT] = QString();
    r[Art::CATG] = 0.0;

    // The unattended run needs ARABIC_TITLE in the configuration, because reading a missing name
    // raises an error. With a value other than 1, t stays as constructed: empty text, converted
    // true.
    auto second = [&](Art field, int position, bool& converted) {
        ConvertedText t;
        if (variant == TextVariant::Window) {
            t = ConvertFromUtf8(bytes(position).toByteArray(), codec);
        } else if (m_context.config.number(QStringLiteral("ARABIC_TITLE")) == 1) {
            if (isDLLAvailable(QStringLiteral("zentio-dll")))
                t = strconvert(bytes(position).toByteArray(), 11, codec);
            else
                t = {text(position), false};
        }
        r[field] = t.text;
        converted = t.converted;
    };
    second(Art::A_TITLE, 44, r.titleConverted);
    second(Art::A_SUMMARY, 46, r.summaryConverted);
    return true;
}

// dwnt is the time of logging, not a date from the record; fn_a, stats and med stay empty here.
void RecordImport::logNewRecord(const ArtRecord& r) {
    const QString bcode = r.text(Art::BCODE), fn = r.text(Art::FN);
    const qint64 user = WholeNumber(r.number(Art::USER_ID)), group = WholeNumber(r.number(Art::GROUP_ID));
    for (const QString& listed : Explode(r.text(Art::FN_ALL), QLatin1Char(','))) {
        if (m_context.syncLog.find(bcode, fn, user, group)) break;
        SyncLogRow row;
        row.dwnt = m_context.now();
        row.bcode = bcode;
        row.fn = listed;
        row.art = r.text(Art::ART);
        row.user_id = user;
        row.group_id = group;
        m_context.syncLog.add(row);
    }
}

} // namespace brevio

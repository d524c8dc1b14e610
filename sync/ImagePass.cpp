/*
 * Downloads the missing page images of one user and group. syncimg reads the table once into a
 * candidate list, counts the files not on disk to size the progress bar, then walks the list again
 * to fetch them. Each outcome goes to three places: the Sync_Log row if there is one, the panel,
 * and, for an image that did not arrive, the missed list. A stop request is honoured between
 * candidates.
 */
#include "sync/ImagePass.h"

#include "sync/ErrorLog.h"
#include "sync/RecordFields.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace brevio {
namespace {

// Names are joined into paths with slashes, so each must stay a single path component.
bool plainName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// lstat: a link counts as there, and is never followed.
bool entryExists(const QString& path) {
    struct stat st {};
    // Presence is the whole test: an empty file counts as there, and a failed lstat for whatever
    // reason counts as missing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool ImagePass::Qualifies(const QString& fn, const QString& cntry) {
    const QString f = vb::Trim(fn), c = vb::Trim(cntry);
    // The extension may stand anywhere in the name: "p1.jpg" and "p1.jpg.bak" pass, "p1.jpeg" does
    // not, as ".JPEG" lacks ".JPG".
    return !f.isEmpty() && !c.isEmpty() && vb::UCase(f).contains(QLatin1String(".JPG")) && plainName(f) &&
           plainName(c);
}

// With ImgPath /img, year 2024, country UK and month 3 the result is /img/2024/UK/03. Without
// create it just builds the path and leaves unsafe alone. With create it makes the levels below
// ImgPath but not ImgPath itself, whose absence makes mkdir fail and raises an error. The caller
// must set unsafe to false first, since this only ever sets it to true.
QString ImagePass::localFolder(const Candidate& c, bool create, bool* unsafe) const {
    // ImgPath, then year, country and two-digit month, each made a plain folder
    QString folder = QDir::cleanPath(os::NormalizePath(m_context.config.value(QStringLiteral("ImgPath"))));
    const QString parts[] = {QString::number(c.sdat.year()), vb::Trim(c.cntry),
                             QString::number(c.sdat.month()).rightJustified(2, QLatin1Char('0'))};
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        if (!create) continue;
        struct stat st {};
        const QByteArray name = QFile::encodeName(folder);
        if (::lstat(name.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *unsafe = true; // a link or a file where the folder should be
                return folder;
            }
            continue;
        }
        // EEXIST is accepted because the folder may have appeared since the lstat.
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
            vb::Raise(vb::err::PathNotFound, QStringLiteral("Cannot create the folder %1").arg(folder),
                      QStringLiteral("syncimg"));
    }
    return folder;
}

void ImagePass::startMissedList() {
    // Once per ImagePass object: the first pass with something to fetch empties the list and
    // writes the heading, and passes for further users or groups add below it.
    if (m_missedStarted) return;
    m_missedStarted = true;
    QFile file(m_context.file(QLatin1String(kMissedFile)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_context.host->problem(QStringLiteral("cannot write %1").arg(file.fileName()));
        return;
    }
    file.write(m_context.codec->encode(
        QStringLiteral("Following files are missed while last syncronisation as on ") +
        DateTimeText(m_context.now()) + QStringLiteral("\r\n")));
}

// Opens and closes the file for each entry, so the lines already written remain if the pass breaks
// off. A failure is reported to the host and the pass goes on.
void ImagePass::addMissed(const QString& address) {
    QFile file(m_context.file(QLatin1String(kMissedFile)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_context.host->problem(QStringLiteral("cannot write %1").arg(file.fileName()));
        return;
    }
    file.write(m_context.codec->encode(RedactAddress(address) + QStringLiteral("\r\n")));
}

void ImagePass::syncimg(const QString& alias, int groupId, int userId) {
    Routine routine("syncimg");
    SYNC_STATEMENT("SY_IMG");
    if (!m_context.config.isTrue(QStringLiteral("SY_IMG"))) return;
    // If this date is invalid, there is no lower limit and all dated clippings are considered.
    const QDate from = m_context.config.date(QStringLiteral("IMGSYNCFROM"));
    dbase::SharedTable& art = m_context.tables.use(alias);
    const int fUser = art.fieldIndex(QStringLiteral("USER_ID")),
              fGroup = art.fieldIndex(QStringLiteral("GROUP_ID"));
    const int fDate = art.fieldIndex(QStringLiteral("SDAT")), fFile = art.fieldIndex(QStringLiteral("FN"));
    const int fCountry = art.fieldIndex(QStringLiteral("CNTRY")),
              fCode = art.fieldIndex(QStringLiteral("BCODE"));

    // the candidates, and the first sweep's count of missing images
    SYNC_STATEMENT("SCAN FOR USER_ID, GROUP_ID, SDAT >= IMGSYNCFROM");
    std::vector<Candidate> candidates;
    std::vector<char> chunk;
    const std::uint32_t count = art.recordCount();
    // Reads in blocks to bound the memory used: 20000 records come as 8192, 8192 and 3616.
    for (std::uint32_t first = 0; first < count; first += 8192) {
        const std::uint32_t got = art.readRange(first, std::min<std::uint32_t>(8192, count - first), chunk);
        for (std::uint32_t i = 0; i < got; ++i) {
            const char* rec = chunk.data() + std::size_t(i) * std::size_t(art.schema().recordLength());
            // An asterisk in the first byte is the dBase mark of a deleted record.
            if (rec[0] == '*') continue;
            if (art.valueIn(rec, fUser).toDouble() != userId ||
                art.valueIn(rec, fGroup).toDouble() != groupId)
                continue;
            const QDate sdat = art.valueIn(rec, fDate).toDate();
            // A clipping without a valid date is dropped, since year and month are part of both
            // the local path and the address.
            if (!sdat.isValid() || (from.isValid() && sdat < from)) continue;
            Candidate c{art.valueIn(rec, fCode).toString(), vb::Trim(art.valueIn(rec, fFile).toString()),
                        vb::Trim(art.valueIn(rec, fCountry).toString()), sdat, false};
            c.qualifies = Qualifies(c.fn, c.cntry);
            candidates.push_back(std::move(c));
        }
        // A short read ends the scan; what was read so far is still used.
        if (got < std::min<std::uint32_t>(8192, count - first)) break;
    }
    int total = 0;
    for (const Candidate& c : candidates) {
        if (!c.qualifies) continue;
        bool unsafe = false;
        // Counts clippings, not distinct files: two that name the same missing file give 2, though
        // the second will find the file there after a successful first download.
        if (!entryExists(localFolder(c, false, &unsafe) + QLatin1Char('/') + c.fn)) ++total;
    }
    // With nothing missing, the panel, the missed list and the log rows are left untouched.
    if (total == 0) return;

    m_view.setSummary(QString());
    m_view.showPanel(QStringLiteral("Downloading Image"));
    m_view.setTotal(total);
    startMissedList();
    int downloaded = 0, missing = 0, progress = 0;
    const QString base = m_context.config.value(QStringLiteral("WEBIMG"));
    for (const Candidate& c : candidates) {
        if (StopRequested()) break;
        if (c.qualifies) {
            const QString month = QString::number(c.sdat.month()).rightJustified(2, QLatin1Char('0'));
            const QString address = base + QLatin1Char('/') + QString::number(c.sdat.year()) +
                                    QLatin1Char('/') + PercentEncoded(c.cntry) + QLatin1Char('/') + month +
                                    QLatin1Char('/') + PercentEncoded(c.fn);
            SYNC_STATEMENT("MD ImgPath year country month");
            bool unsafe = false;
            const QString local = localFolder(c, true, &unsafe) + QLatin1Char('/') + c.fn;
            SyncLogRow* row = m_context.syncLog.find(c.bcode, c.fn, userId, groupId);
            // Does nothing without a log row. The status is cut to 10 characters, which
            // "Downloaded" and "Not Sucess" just fill.
            auto mark = [&](const QString& status) {
                if (!row) return;
                row->dwnt = m_context.now();
                if (!status.isEmpty()) row->stats = status.left(10);
            };
            if (row) {
                row->dwnt = m_context.now();
                row->fn_a = RedactAddress(address).left(100);
            }
            // unsafe is tested first because local then holds an incomplete path, where a file
            // might exist by chance. Such a clipping skips the download and is marked Failed.
            if (unsafe || !entryExists(local)) {
                m_view.setFileCaption(c.fn);
                // Lets events in before the download; a stop requested here takes effect at the
                // next candidate.
                m_context.host->keepResponsive();
                SYNC_STATEMENT("DownloadUrl2(image address, local file)");
                const bool fetched = !unsafe && m_library.DownloadUrl2(address, local);
                // A reported success is not enough: without the file on disk the image goes to the
                // missed list.
                if (fetched && entryExists(local)) {
                    mark(QStringLiteral("Downloaded"));
                    ++downloaded;
                } else if (fetched) {
                    mark(QStringLiteral("Not Sucess"));
                    addMissed(address);
                    ++missing;
                } else {
                    mark(QStringLiteral("Failed"));
                    m_view.setFileCaption(c.fn + QStringLiteral(" [ *** NOT FOUND *** ]"));
                    addMissed(address);
                    ++missing;
                }
                // Called before the increment, so the bar shows the images finished before this
                // one. Existing files don't move it, as the total left them out.
                m_view.moveTo(progress);
                ++progress;
            } else {
                mark(QStringLiteral("Existing"));
            }
        }
        m_view.setSummary(QStringLiteral("Total Images: %1          Downloaded : %2         Missing : %3")
                              .arg(total)
                              .arg(downloaded)
                              .arg(missing));
    }
    // Reached after a stop as well, so the bar is filled and the panel removed even if images
    // remain.
    m_view.complete();
    m_view.hidePanel();
}

} // namespace brevio

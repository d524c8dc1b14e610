/*
 * Brings files into place for the import and estimates what a clipping would have cost as
 * advertising. The download methods clear m_problem first and leave the reason of a failure there
 * for lastProblem. The estimate goes from media code to media type, from there to a price key and
 * a price row, and then scales the price by size and converts it. Types and rows are remembered,
 * misses included, until forgetLookups; the path of the price master is kept beyond that.
 */
#include "sync/Updata.h"

#include "sync/ErrorLog.h"
#include "sync/RecordFields.h"
#include "sync/RequestId.h"
#include "sync/SyncContext.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Strings.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevio {
namespace {

// A page size ("FULL PAGE" and the like); any other size is a column size.
bool isPageSize(const QString& size) {
    // Case and outer spaces do not matter, so " full page " counts as a page size.
    const QString s = vb::UCase(vb::Trim(size));
    return s == QLatin1String("FULL PAGE") || s == QLatin1String("HALF PAGE") ||
           s == QLatin1String("1/2 PAGE") || s == QLatin1String("1/4 PAGE");
}

} // namespace

bool Updata::DownloadUrl(const QString& remote, const QString& local) {
    m_problem.clear();
    if (vb::Trim(local).isEmpty()) return false;
    // Everything but Failed is a success. The true asks for an empty answer to be written as well,
    // so the target is replaced in that case too.
    return m_context.web->fetch(remote, local, true, &m_problem) != Fetched::Failed;
}

bool Updata::DownloadUrl2(const QString& remote, const QString& local) {
    m_problem.clear();
    if (vb::Trim(local).isEmpty()) return false;
    // An empty answer also returns true here although no file was written, which is why the result
    // alone does not prove that the image exists.
    return m_context.web->fetch(remote, local, false, &m_problem) != Fetched::Failed;
}

bool Updata::DownloadLocal(const QString& path, const QString& local) {
    m_problem.clear();
    const QByteArray source = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The type
    // is then tested on the open descriptor, so the test and the copy concern the same file.
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) ::close(in);
        m_problem = QStringLiteral("%1 is not a record file").arg(path);
        return false;
    }
    QFile input;
    // From here on the QFile owns the descriptor and closes it; the failure branch above has to do
    // that itself.
    input.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const QString temporary = TemporaryBeside(local, m_context.now());
    QFile output(temporary);
    // NewOnly refuses a temporary file that already exists instead of overwriting it.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_problem = QStringLiteral("cannot write %1").arg(temporary);
        return false;
    }
    bool ok = true;
    while (ok && !input.atEnd()) {
        // Copies up to 1 MiB at a time. An empty chunk before the end means that reading failed
        // and stops the loop, while a source of 0 bytes never enters it and gives an empty copy.
        const QByteArray chunk = input.read(1 << 20);
        ok = !chunk.isEmpty() && output.write(chunk) == chunk.size();
    }
    // Pushes the buffered bytes out, so that a full disk is noticed before the rename and not
    // after it.
    ok = ok && output.flush();
    output.close();
    // The rename puts the whole copy in place in one step and is not tried when copying failed.
    // Either failure removes the temporary file and leaves the earlier local file as it was.
    if (!ok ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(local).constData()) != 0) {
        QFile::remove(temporary);
        m_problem = QStringLiteral("cannot copy %1").arg(path);
        return false;
    }
    return true;
}

void Updata::forgetLookups() {
    m_mediaTypes.clear();
    m_prices.clear();
}

// The mode is ignored; the table is opened with openData's default, read-only access.
bool Updata::OpenData(const QString& file, const QString& alias, const QString& order, const QString&) {
    return m_context.tables.openData(file, alias, order);
}

QString Updata::AValue_PriceKeyCode(const QString& groupText2, const QString& mediaType,
                                    const QString& size) {
    const bool page = isPageSize(size);
    const bool magazine = mediaType == QLatin1String("M");
    const QString digits = magazine ? (page ? QStringLiteral("51") : QStringLiteral("53"))
                                    : (page ? QStringLiteral("21") : QStringLiteral("23"));
    // The code is cut or padded to exactly 6 characters, so the key has 12. "GULF" with type M and
    // a full page gives "GULF  510000".
    return groupText2.left(8).leftJustified(6, QLatin1Char(' '), true) + digits + QStringLiteral("0000");
}

double Updata::AValue_GetValue(const QString& size, const QString& groupText2, const QString& country) {
    Routine routine("AValue_GetValue");
    // The flag is separate from the path, so a price master that was not found is not searched for
    // again.
    if (!m_priceMasterLooked) {
        // looked for once a run: the estimate is asked for every record
        m_priceMaster = ResolvePath(
            JoinPath(m_context.config.value(QStringLiteral("Datapath")), QStringLiteral("mst/PriceMst.dbf")));
        m_priceMasterLooked = true;
    }
    if (m_priceMaster.isEmpty()) return 0;
    SYNC_STATEMENT("USE PriceMst AGAIN ALIAS PFile SHARED");
    if (!m_context.tables.isOpen(QStringLiteral("PFile")))
        OpenData(m_priceMaster, QStringLiteral("PFile"), QStringLiteral("key_cntry"),
                 QStringLiteral("SHARE"));

    const QString code = groupText2.left(6);
    auto knownType = m_mediaTypes.find(code);
    if (knownType == m_mediaTypes.end()) {
        SYNC_STATEMENT("SEEK media code ORDER med_cd IN oTbl_Med");
        dbase::SharedTable& media = m_context.tables.use(QStringLiteral("oTbl_Med"));
        const int byCode = media.tagIndex(QStringLiteral("med_cd"));
        if (byCode < 0)
            vb::Raise(1683, QStringLiteral("Index tag is not found: med_cd of %1").arg(media.path()));
        const auto found = media.seek(byCode, media.keyOfValue(byCode, code), false);
        // Stays empty when the code is unknown and is remembered that way, so the next record with
        // this code gets 0 without a seek.
        QString mt;
        if (!found.empty()) {
            dbase::SharedTable::Record row;
            media.read(found.front(), row);
            mt = vb::UCase(vb::Trim(media.value(row, media.fieldIndex(QStringLiteral("mt"))).toString()));
        }
        knownType = m_mediaTypes.insert(code, mt);
    }
    const QString type = *knownType;
    if (type != QLatin1String("M") && type != QLatin1String("N")) return 0;

    const QString key = AValue_PriceKeyCode(groupText2, type, size);
    const QString cntry = vb::UCase(vb::Trim(country));
    // Drops the first two characters of the key and puts the country in front: "UAE" with "GULF
    // 510000" seeks "UAELF  510000".
    const QString priceKey = cntry + key.mid(2, 10);
    auto knownRow = m_prices.find(priceKey);
    if (knownRow == m_prices.end()) {
        SYNC_STATEMENT("SEEK country + price key ORDER key_cntry IN PFile");
        dbase::SharedTable& prices = m_context.tables.use(QStringLiteral("PFile"));
        const int byKey = m_context.tables.order(QStringLiteral("PFile"));
        const auto priced = prices.seek(byKey, prices.keyOfValue(byKey, priceKey), false);
        // Without a matching row this stays empty and is stored all the same, which saves repeated
        // seeks for a missing price.
        std::optional<Prices> row;
        if (!priced.empty()) {
            dbase::SharedTable::Record r;
            prices.read(priced.front(), r);
            auto number = [&](const char* field) {
                return ReadNumber(prices.value(r, prices.fieldIndex(QLatin1String(field))).toString());
            };
            Prices p{};
            const char* const priceFields[] = {"price1", "price2", "price3", "price4"};
            for (int i = 0; i < 4; ++i)
                p.price[i] = std::round(number(priceFields[i]));
            p.drate = number("drate");
            row = p;
        }
        knownRow = m_prices.insert(priceKey, row);
    }
    if (!*knownRow) return 0;
    const double* price = (*knownRow)->price;
    const double drate = (*knownRow)->drate;
    double chosen = 0;
    // Type N takes the first positive price and type M the last. With 0, 120, 0 and 90 the choice
    // is 120 for N and 90 for M; with none positive it stays 0.
    if (type == QLatin1String("N")) {
        for (int i = 0; i < 4; ++i)
            if (price[i] > 0) {
                chosen = price[i];
                break;
            }
    } else {
        for (int i = 3; i >= 0; --i)
            if (price[i] > 0) {
                chosen = price[i];
                break;
            }
    }
    // A page size costs the price itself. Otherwise characters 0 to 2 and 4 to 5 of the size are
    // multiplied: "012x05" at a price of 10 gives 12 * 5 * 10 = 600.
    double amount =
        isPageSize(size) ? chosen : ReadNumber(size.mid(0, 3)) * ReadNumber(size.mid(4, 2)) * chosen;
    if (chosen <= 0) return amount;
    // local-currency prices to US dollars, by the first letter of the country
    const QChar letter = cntry.isEmpty() ? QChar() : cntry[0];
    // A positive drate only switches off the division by the fixed rate; the divisions by 1000 or
    // 100 still apply. For K, 2953 becomes 2.953 and, without a drate, 2.953 / 0.2953 = 10.
    const bool rated = drate > 0;
    switch (letter.toLatin1()) {
    case 'U':
        if (!rated) amount /= 3.6805;
        break;
    case 'S':
        if (!rated) amount /= 3.7509;
        break;
    case 'K':
        amount /= 1000;
        if (!rated) amount /= 0.2953;
        break;
    case 'B':
        amount /= 1000;
        if (!rated) amount /= 0.3763;
        break;
    case 'O':
        amount /= 1000;
        if (!rated) amount /= 0.39;
        break;
    case 'J':
        amount /= 1000;
        if (!rated) amount /= 0.709;
        break;
    case 'Q':
        if (!rated) amount /= 3.7;
        break;
    case 'E':
        if (!rated) amount /= 6.15;
        amount /= 100;
        break;
    case 'R':
        amount /= 1000;
        break;
    default: // P, L and every other letter
        break;
    }
    return amount;
}

} // namespace brevio

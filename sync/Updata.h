#pragma once
// updata: the procedure library both modes share: fetching an address into a
// local file, opening a table under an alias, and the estimate of a clipping's
// advertising value from the price master. (Explode and isDLLAvailable are in
// RecordFields.h and SecondLanguage.h.)

#include <QHash>
#include <QString>
#include <optional>

namespace brevio {

struct SyncContext;

class Updata {
public:
    explicit Updata(SyncContext& context) : m_context(context) {}

    // Fetches a web address (http or https) into the local file; true when the
    // fetch succeeded. Callers test whether the file is there. An empty answer
    // replaces the file with an empty one.
    bool DownloadUrl(const QString& remote, const QString& local);
    // The same for a page image: an empty answer succeeds but writes no file.
    bool DownloadUrl2(const QString& remote, const QString& local);
    // The folder source's copy of a local record file (a plain file, not a link)
    // into the working file, through a temporary file beside it.
    bool DownloadLocal(const QString& path, const QString& local);
    // Why the last fetch failed ("" when it did not), credentials left out.
    const QString& lastProblem() const { return m_problem; }

    bool OpenData(const QString& file, const QString& alias, const QString& order, const QString& mode);

    double AValue_GetValue(const QString& size, const QString& groupText2, const QString& country);
    // The media types and price rows looked up are kept for one import (the
    // estimate is asked for nearly every record); this forgets them.
    void forgetLookups();
    static QString AValue_PriceKeyCode(const QString& groupText2, const QString& mediaType,
                                       const QString& size);

private:
    SyncContext& m_context;
    QString m_problem;
    QString m_priceMaster;
    bool m_priceMasterLooked = false;
    struct Prices {
        double price[4];
        double drate;
    };
    QHash<QString, QString> m_mediaTypes;           // media code: its type, "" when not found
    QHash<QString, std::optional<Prices>> m_prices; // country and key: the row, or none
};

} // namespace brevio

#pragma once
// syncimg: the image pass of one user and group in the window mode. It fetches
// the page images of their clippings (from IMGSYNCFROM on) that are not yet on
// the local disk into ImgPath/year/country/month/, marks the outcome on the
// run's Sync_Log rows, lists the images that did not arrive in "Dwnload.log"
// and shows its progress in a panel.

#include <QDate>
#include <QString>
#include <vector>

namespace brevio {

struct SyncContext;
class Updata;

// The progress panel of the pass.
class ImagePassView {
public:
    virtual ~ImagePassView() = default;
    virtual void showPanel(const QString& title) = 0;
    virtual void setFileCaption(const QString& text) = 0;
    virtual void setSummary(const QString& text) = 0;
    virtual void setTotal(int total) = 0;
    virtual void moveTo(int count) = 0;
    virtual void complete() = 0;
    virtual void hidePanel() = 0;
};

class ImagePass {
public:
    static constexpr const char* kMissedFile = "Dwnload.log";

    ImagePass(SyncContext& context, Updata& library, ImagePassView& view)
        : m_context(context), m_library(library), m_view(view) {}

    void syncimg(const QString& alias, int groupId, int userId);

    // Whether a clipping's main file is a page image the pass may fetch: FN and
    // CNTRY not empty, FN with ".JPG" in it (any case), and each of them one
    // plain name (no separator, no control character, not "." or "..").
    static bool Qualifies(const QString& fn, const QString& cntry);

private:
    struct Candidate {
        QString bcode, fn, cntry;
        QDate sdat;
        bool qualifies = false;
    };
    QString localFolder(const Candidate& c, bool create, bool* unsafe) const;
    void startMissedList();
    void addMissed(const QString& address);

    SyncContext& m_context;
    Updata& m_library;
    ImagePassView& m_view;
    bool m_missedStarted = false;
};

} // namespace brevio

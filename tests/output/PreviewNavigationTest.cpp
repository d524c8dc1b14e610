// The preview's search, keys, pop-up menu and page decorations on grid prints
// laid out with fixed metrics.

#include "platform/ado/Recordset.h"
#include "tests/output/PreviewTestSupport.h"

#include <QSignalSpy>

namespace {

using namespace previewtest;

constexpr int kCtrl = 2, kShift = 1;
constexpr int kKeyF = 70, kKeyT = 84, kF3 = 114, kEsc = 27, kPgUp = 33, kPgDn = 34, kEnd = 35, kHome = 36;

// 120 rows on three pages; "Total" in two rows of page 1 and one of page 3.
std::unique_ptr<flexgrid::FlexGrid> ThreePages() {
    std::vector<GridRow> rows = {{0, {"Name", "Value"}}};
    for (int i = 1; i <= 120; ++i) {
        QString label = QStringLiteral("Row %1").arg(i);
        if (i == 3) label = QStringLiteral("Total one");
        if (i == 10) label = QStringLiteral("Total two");
        if (i == 115) label = QStringLiteral("Total three");
        rows.push_back({0, {label, QString::number(i)}});
    }
    return MakeGrid(1, 1, rows);
}

class Navigation : public PreviewTest {
protected:
    void key(int code, int shift = 0) { preview().VP_KeyDown(code, shift); }
    void find(const QString& answer) {
        recorder->answerInput(answer);
        key(kKeyF, kCtrl);
    }
    // The page and text of each frame shown.
    std::vector<std::pair<int, QString>> frames() {
        std::vector<std::pair<int, QString>> out;
        for (const auto& [page, box] : preview().Overlays()) {
            QString text;
            for (const auto& t : texts(page))
                if (box.top >= t.box.top && box.bottom <= t.box.bottom && box.left >= t.box.left &&
                    box.right <= t.box.right)
                    text = t.text;
            out.emplace_back(page, text);
        }
        return out;
    }
};

using Frames = std::vector<std::pair<int, QString>>;

TEST_F(Navigation, SearchWalksThroughTheDocumentAndStartsAgain) {
    auto grid = ThreePages();
    frmPrint& p = load(*grid, QString());
    ASSERT_EQ(p.VP.PageCount(), 3);
    QSignalSpy shownPages(&p, &frmPrint::pageRequested);

    find(QStringLiteral("total"));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().isInput);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Find What ?"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
    EXPECT_EQ(frames(), (Frames{{1, "Total one"}}));
    EXPECT_EQ(p.FindState.Page, 1);
    EXPECT_EQ(p.ShownPage(), 1);

    key(kF3); // below the last hit on the same page
    EXPECT_EQ(frames(), (Frames{{1, "Total two"}}));
    key(kF3); // to page 3: page 1's frame goes
    EXPECT_EQ(frames(), (Frames{{3, "Total three"}}));
    EXPECT_EQ(p.ShownPage(), 3);
    EXPECT_EQ(shownPages.size(), 3);
    EXPECT_EQ(shownPages.last().at(0).toInt(), 3);

    recorder->clear();
    key(kF3);
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Whole document has been searched"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Not Found"));
    EXPECT_EQ(recorder->last().icon(), int(vb::vbInformation));
    EXPECT_EQ(p.FindState.Page, 0);
    EXPECT_EQ(p.FindState.Text, QStringLiteral("total"));
    EXPECT_EQ(frames(), (Frames{{3, "Total three"}})); // the last frame stays

    key(kF3); // from the start again; the old frame stays on its page
    EXPECT_EQ(frames(), (Frames{{1, "Total one"}, {3, "Total three"}}));

    // The same text again continues like F3; another text starts at the top.
    find(QStringLiteral("total"));
    EXPECT_EQ(frames(), (Frames{{1, "Total two"}, {3, "Total three"}}));
    find(QStringLiteral("Row 2"));
    EXPECT_EQ(p.FindState.Text, QStringLiteral("Row 2"));
    EXPECT_EQ(frames(), (Frames{{1, "Row 2"}, {3, "Total three"}}));

    recorder->clear();
    find(QStringLiteral("nowhere"));
    ASSERT_EQ(recorder->boxes().size(), 2u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Search text not found"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
}

TEST_F(Navigation, FindWithoutAnAnswerAndShiftedKeysDoNothing) {
    auto grid = ThreePages();
    frmPrint& p = load(*grid, QString());
    recorder->answerInputCancel();
    key(kKeyF, kCtrl);
    find(QString());
    EXPECT_EQ(recorder->boxes().size(), 2u); // the two input boxes, nothing else
    EXPECT_TRUE(p.Overlays().empty());
    EXPECT_TRUE(p.FindState.Text.isEmpty());

    recorder->clear();
    p.ShowPage(2);
    for (auto [code, shift] : std::vector<std::pair<int, int>>{
             {kKeyF, kCtrl | kShift}, {kF3, kShift}, {kPgDn, kShift}, {kEnd, 0}, {kHome, kShift | kCtrl}})
        key(code, shift);
    EXPECT_TRUE(recorder->empty());
    EXPECT_EQ(p.ShownPage(), 2);
}

TEST_F(Navigation, PagingKeysStayWithinTheDocument) {
    auto grid = ThreePages();
    frmPrint& p = load(*grid, QString());
    p.SetShownPage(1);
    const std::vector<std::tuple<int, int, int>> steps = {
        {kPgUp, 0, 1},     {kPgDn, 0, 2},    {kPgDn, 0, 3}, {kPgDn, 0, 3},
        {kHome, kCtrl, 1}, {kEnd, kCtrl, 3}, {kPgUp, 0, 2},
    };
    for (const auto& [code, shift, page] : steps) {
        key(code, shift);
        EXPECT_EQ(p.ShownPage(), page) << code;
    }
}

TEST_F(Navigation, EscapeClearsTheFrameOfTheShownPageOnly) {
    auto grid = ThreePages();
    frmPrint& p = load(*grid, QString());
    find(QStringLiteral("Total three"));
    ASSERT_EQ(frames(), (Frames{{3, "Total three"}}));
    p.ShowPage(1);
    key(kEsc);
    EXPECT_EQ(frames(), (Frames{{3, "Total three"}}));
    p.ShowPage(3);
    key(kEsc);
    EXPECT_TRUE(p.Overlays().empty());
    EXPECT_EQ(p.FindState.Page, 3); // the search goes on where it was
}

TEST_F(Navigation, TheTitleCommandIsOfferedInGridPrintsOnly) {
    auto grid = ThreePages();
    ado::Recordset records; // no records: the banded report is its one page of headers and footers
    records.Fields().Append(QStringLiteral("MEDIA"), ado::adChar, 10);
    records.Open();
    const struct {
        const char* mode;
        bool banded, chart, offered;
    } cases[] = {
        {"grid", false, false, true}, {"banded report", true, false, false}, {"chart", false, true, false}};
    for (const auto& c : cases) {
        frmPrint::ResetDefault();
        host.shown.clear();
        frmPrint& p = frmPrint::Default();
        if (c.banded) p.Data = &records;
        p.ChartMode = c.chart;
        load(*grid, QString());
        QSignalSpy popups(&p, &frmPrint::popupRequested);
        p.VP_MouseUp(1, 0, 0, 0);
        EXPECT_EQ(popups.size(), 0) << c.mode;
        p.VP_MouseUp(2, 0, 0, 0);
        EXPECT_EQ(popups.size(), 1) << c.mode;
        EXPECT_TRUE(p.mnuFind.Visible && p.mnuFindNext.Visible) << c.mode;
        EXPECT_EQ(p.mnuTitle.Visible, c.offered) << c.mode;
        EXPECT_EQ(p.mnuSep1.Visible, c.offered) << c.mode;
        key(kKeyT, kCtrl);
        EXPECT_EQ(host.shown.size(), c.offered ? 1u : 0u) << c.mode;
        // A chart print is built before the load, by the chart window.
        EXPECT_EQ(p.VP.PageCount(), c.chart ? 0 : c.banded ? 1 : 3) << c.mode;
    }
}

TEST_F(Navigation, FooterText) {
    const struct {
        QDate date;
        int page;
        bool help;
        const char* text;
    } cases[] = {
        {QDate(2024, 7, 1), 12, true, "Kelvora|Corvex|01-07-2024    Page :12"},
        {QDate(2024, 3, 5), 3, true, "Kelvora|Corvex|05-03-2024    Page :3"},
        {QDate(2024, 3, 5), 3, false, "Kelvora||05-03-2024    Page :3"},
        {QDate(2031, 12, 31), 100000, false, "Kelvora||31-12-2031    Page :100000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmPrint::FooterText(c.date, c.page, c.help), QString::fromLatin1(c.text));
}

TEST_F(Navigation, EveryPageHasItsHeaderAndFooter) {
    auto grid = ThreePages();
    for (bool help : {true, false}) {
        frmPrint::ResetDefault();
        surroundings.help = help;
        clockCalls = 0;
        frmPrint& p = load(*grid);
        EXPECT_EQ(clockCalls, 1) << "the date is taken once per build";
        for (int page = 1; page <= p.VP.PageCount(); ++page) {
            const auto all = texts(page);
            const auto* header = printtest::Find(all, QStringLiteral("Spend by Media"));
            ASSERT_NE(header, nullptr) << page;
            EXPECT_LT(header->box.bottom, p.PageRect.top);
            EXPECT_EQ(header->align, printer::Align::Left);
            const auto* maker = printtest::Find(all, QStringLiteral("Kelvora"));
            ASSERT_NE(maker, nullptr) << page;
            EXPECT_GT(maker->box.top, p.PageRect.bottom);
            EXPECT_EQ(maker->font.name, QStringLiteral("Times New Roman"));
            EXPECT_EQ(maker->font.size, 9);
            EXPECT_FALSE(maker->font.bold || maker->font.italic);
            EXPECT_EQ(maker->color, 0xFF0000u);
            const auto* right = printtest::Find(all, QStringLiteral("01-07-2024    Page :%1").arg(page));
            ASSERT_NE(right, nullptr) << page;
            EXPECT_EQ(right->align, printer::Align::Right);
            EXPECT_EQ(printtest::Find(all, QStringLiteral("Corvex")) != nullptr, help) << page;
        }
    }
}

} // namespace

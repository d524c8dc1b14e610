// The aligned title, the title settings dialog and the preview's Title command.

#include "output/frmTitleSettings.h"
#include "tests/output/PreviewTestSupport.h"

#include <QSignalSpy>

namespace {

using namespace previewtest;

TEST(AlignedTitle, EncodesAndDecodes) {
    const struct {
        const char* text;
        const char* alignment;
        const char* stored;
        int readBack; // 0 Left, 1 Right, 2 Center
    } cases[] = {
        {"Sales", "Center", "|Sales|", 2}, {"Sales", "Right", "||Sales", 1},
        {"Sales", "Left", "Sales||", 0},   {"", "Right", "||", 0}, // an empty title reads back as left
        {"", "Center", "||", 0},           {"a|b", "Right", "||a|b", 1},
        {"|x", "Left", "|x||", 2}, // a bar typed first reads back as centre
    };
    for (const auto& c : cases) {
        const auto stored = AlignTitle(QString::fromLatin1(c.text), QString::fromLatin1(c.alignment));
        ASSERT_TRUE(stored.has_value()) << c.text << c.alignment;
        EXPECT_EQ(*stored, QString::fromLatin1(c.stored));
        EXPECT_EQ(TitleAlignmentIndex(*stored), c.readBack) << c.stored;
        EXPECT_EQ(TitleText(*stored), QString::fromLatin1(c.text).remove('|'));
    }
    EXPECT_EQ(TitleAlignmentIndex(QStringLiteral("Plain title")), 0);
    EXPECT_FALSE(AlignTitle(QStringLiteral("Sales"), QStringLiteral("Middle")).has_value());
}

class TitleSettings : public PreviewTest {
protected:
    TitleRecord main{QStringLiteral("Tahoma"), 8, false, false, false, false, 0, QStringLiteral("Sales")};
    TitleRecord sub{QStringLiteral("Tahoma"),         9, false, false, false, false, 0,
                    QStringLiteral("||Month in(Jan)")};

    // Shows the dialog on the two records with the user's part; returns SaveTitle.
    bool show(std::function<void(frmTitleSettings&)> play) {
        host.scripts[QStringLiteral("frmTitleSettings")] = [play](Dialog& d) {
            play(static_cast<frmTitleSettings&>(d));
        };
        frmTitleSettings& dialog = frmTitleSettings::Default();
        dialog.Title1 = &main;
        dialog.Title2 = &sub;
        dialog.ShowModal();
        const bool saved = dialog.SaveTitle();
        dialog.Unload();
        frmTitleSettings::ResetDefault();
        return saved;
    }
};

TEST_F(TitleSettings, OpensOnTheRecordsAndOkCopiesBoth) {
    host.font = [](FontDialogRequest& f) {
        EXPECT_EQ(f.flags, 259);
        f.name = QStringLiteral("Liberation Serif");
        f.size = 14;
        f.bold = true;
        f.underline = true;
        f.color = 0xFF;
        return true;
    };
    const bool saved = show([](frmTitleSettings& d) {
        EXPECT_EQ(d.txtTitle1, QStringLiteral("Sales"));
        EXPECT_EQ(d.cmbTitle1Alignment, 0);
        EXPECT_EQ(d.txtTitle2, QStringLiteral("Month in(Jan)"));
        EXPECT_EQ(d.cmbTitle2Alignment, 1);
        EXPECT_EQ(d.txtTitle1Font, QStringLiteral("Tahoma"));
        d.txtTitle1 = QStringLiteral("Sales 2024");
        d.cmbTitle1Alignment = 2;
        d.cmdTitle1Font_Click();
        EXPECT_EQ(d.txtTitle1Font, QStringLiteral("Liberation Serif"));
        // Becoming active again after the font dialog keeps what was typed.
        d.Form_Activate();
        EXPECT_EQ(d.txtTitle1, QStringLiteral("Sales 2024"));
        EXPECT_EQ(d.cmbTitle1Alignment, 2);
        EXPECT_EQ(d.txtTitle1Font, QStringLiteral("Liberation Serif"));
        d.cmdOk_Click();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(main.Tag, QStringLiteral("|Sales 2024|"));
    EXPECT_EQ(main.FontName, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(main.FontSize, 14);
    EXPECT_TRUE(main.FontBold && main.FontUnderline);
    EXPECT_EQ(main.Color, 0xFFu);
    // The sub title was not edited: stored again with its alignment.
    EXPECT_EQ(sub.Tag, QStringLiteral("||Month in(Jan)"));
    EXPECT_EQ(sub.FontSize, 9);
}

TEST_F(TitleSettings, CancelAndTheCloseBoxLeaveTheRecords) {
    host.font = [](FontDialogRequest& f) {
        f.name = QStringLiteral("DejaVu Serif");
        return true;
    };
    const TitleRecord mainBefore = main, subBefore = sub;
    EXPECT_FALSE(show([](frmTitleSettings& d) {
        d.txtTitle1 = QStringLiteral("Other");
        d.cmdTitle2Font_Click();
        d.cmdCancel_Click();
    }));
    EXPECT_FALSE(show([](frmTitleSettings& d) {
        d.txtTitle2 = QStringLiteral("Other");
        d.CloseBox();
    }));
    EXPECT_EQ(main, mainBefore);
    EXPECT_EQ(sub, subBefore);

    // A cancelled font dialog leaves the working record as it was.
    host.font = nullptr;
    EXPECT_TRUE(show([](frmTitleSettings& d) {
        d.cmdTitle1Font_Click();
        EXPECT_EQ(d.txtTitle1Font, QStringLiteral("Tahoma"));
        d.cmdOk_Click();
    }));
    EXPECT_EQ(main.FontName, QStringLiteral("Tahoma"));
}

TEST_F(TitleSettings, TheTitleCommandRebuildsTheGridPrint) {
    std::vector<GridRow> rows = {{0, {"Media", "Spend"}}};
    for (int i = 0; i < 10; ++i)
        rows.push_back({0, {QStringLiteral("Media %1").arg(i), "5"}});
    auto grid = MakeGrid(1, 1, rows);
    frmPrint& p = load(*grid, QStringLiteral("Month in(Jan)"));
    EXPECT_EQ(p.CdlgTitle1.Tag, QStringLiteral("Spend by Media"));
    EXPECT_EQ(p.CdlgTitle2.Tag, QStringLiteral("Month in(Jan)"));
    EXPECT_EQ(p.CdlgTitle2.FontSize, 9);
    EXPECT_EQ(p.CdlgTitle2.FontName, p.CdlgTitle1.FontName);
    const QString format = p.TableFormat;
    QSignalSpy rebuilt(&p, &frmPrint::documentChanged);

    // Cancel: nothing changes.
    host.scripts[QStringLiteral("frmTitleSettings")] = [](Dialog& d) {
        static_cast<frmTitleSettings&>(d).cmdCancel_Click();
    };
    p.mnuTitle_Click();
    EXPECT_EQ(rebuilt.size(), 0);
    EXPECT_EQ(p.VP.HeaderText(), QStringLiteral("Spend by Media"));

    // OK: the new titles print, the column widths of the first print stay.
    grid->SetColWidth(2, 3000);
    host.font = [](FontDialogRequest& f) {
        f.size = 12;
        f.bold = true;
        return true;
    };
    host.scripts[QStringLiteral("frmTitleSettings")] = [](Dialog& d) {
        auto& dialog = static_cast<frmTitleSettings&>(d);
        dialog.txtTitle1 = QStringLiteral("Media spend 2024");
        dialog.cmbTitle1Alignment = 1;
        dialog.cmdTitle1Font_Click();
        dialog.txtTitle2 = QStringLiteral("All months");
        dialog.cmbTitle2Alignment = 2;
        dialog.cmdOk_Click();
    };
    p.mnuTitle_Click();
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(p.VP.HeaderText(), QStringLiteral("||Media spend 2024"));
    EXPECT_EQ(p.TableFormat, format);
    const auto page = texts(1);
    const auto* header = printtest::Find(page, QStringLiteral("Media spend 2024"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->align, printer::Align::Right);
    EXPECT_EQ(header->font.size, 12);
    EXPECT_TRUE(header->font.bold);
    const auto* criteria = printtest::Find(page, QStringLiteral("All months"));
    ASSERT_NE(criteria, nullptr);
    EXPECT_EQ(criteria->align, printer::Align::Center);
    EXPECT_EQ(printtest::Find(page, QStringLiteral("Month in(Jan)")), nullptr);
    // The dialog is released after each use.
    EXPECT_EQ(Forms::IndexOf(&frmTitleSettings::Default()), -1);
    EXPECT_EQ(host.shown.size(), 2u);
}

} // namespace

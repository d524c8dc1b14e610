// The preview end to end, offscreen: the sample cross-tab and detail reports
// opened as the command line opens them, the toolbar's Print Preview in the
// real windows (paging, zoom, search, pop-up menu, titles), printed to PDF and
// read back with poppler's tools, beside the probe's PDF of the same reports.

#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "output/frmPrint.h"
#include "output/ui/PreviewWindows.h"
#include "platform/printer/PreviewWidget.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

using testsupport::pump;

void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &down);
}

QString PdfText(const QString& pdf, int page) {
    return testsupport::runProgram(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                    QString::number(page), QStringLiteral("-layout"), pdf,
                                    QStringLiteral("-")});
}

// Pages and paper as pdfinfo reads them.
std::pair<int, bool> PdfPages(const QString& pdf) {
    const QString info = testsupport::runProgram(QStringLiteral("pdfinfo"), {pdf});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return {pages.hasMatch() ? pages.captured(1).toInt() : 0, info.contains(QStringLiteral("(A4)"))};
}

struct SampleReport {
    const char* file;
    const char* caption;  // the page header
    const char* criteria; // the layout title
    const char* total;    // a total row's label on page 1
};
const SampleReport kSamples[] = {
    {"Media_Spend.STR", "Media Spend", "Advertising Spend by Media and Brand", "Grand Total"},
    {"Ad_Details.DTR", "Ad Details", "Advertising Detail List", "Cinema"},
};

class PreviewWindow : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        restart();
    }
    // A fresh program with a fresh window host (the old one's windows show the old models).
    void restart() {
        SetWindowHost(nullptr);
        qt.reset();
        ResetProgram();
        qt = std::make_unique<ui::QtWindowHost>();
        SetWindowHost(qt.get());
    }
    void TearDown() override {
        qt->onDialogShown = nullptr;
        SetWindowHost(nullptr);
        qt.reset();
        FrameTest::TearDown();
    }
    void start(const QString& commandLine) {
        RunEvent([&] { Main(commandLine); });
        testsupport::waitFor([] { return !frmMain::Default().mFirstActivate; }, 10000);
        pump(30);
    }
    QString sample(const char* file) const {
        return testsupport::sourceDir() + QStringLiteral("/samples/ads/") + QString::fromLatin1(file);
    }
    // Clicks Print Preview; `play` is the user's part in the preview window.
    void preview(std::function<void(ui::PrintPreviewWindow*, frmPrint&)> play) {
        qt->onDialogShown = [this, play](QDialog* dialog) {
            if (auto* w = qobject_cast<ui::PrintPreviewWindow*>(dialog)) {
                qt->onDialogShown = nullptr;
                play(w, frmPrint::Default());
                w->close();
            }
        };
        qt->mainWindow()->buttonAction(QStringLiteral("preview"))->trigger();
        pump(30);
    }

    std::unique_ptr<ui::QtWindowHost> qt;
};

TEST_F(PreviewWindow, SampleReportsPrintToPdf) {
    for (const SampleReport& s : kSamples) {
        SCOPED_TRACE(s.file);
        restart();
        start(sample(s.file));
        ASSERT_TRUE(IsReportOpen()) << prompts().join('|').toStdString();
        const QString pdf =
            folder(QStringLiteral("out")) + QLatin1Char('/') + QString::fromLatin1(s.file) + ".pdf";
        int pages = 0;
        bool landscape = false;
        preview([&](ui::PrintPreviewWindow* w, frmPrint& model) {
            pages = model.VP.PageCount();
            landscape = model.VP.GetOrientation() == printer::Orientation::Landscape;
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Print Preview of ") + QString::fromLatin1(s.caption));
            EXPECT_EQ(w->pageBox()->maximum(), pages);
            w->pdfFileChooser = [&] { return pdf; };
            w->action(QStringLiteral("pdf"))->trigger();
        });
        EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
        ASSERT_GT(pages, 1);
        const auto [pdfPages, a4] = PdfPages(pdf);
        EXPECT_EQ(pdfPages, pages);
        EXPECT_TRUE(a4);
        EXPECT_TRUE(landscape); // both samples are wider than the upright page
        const QString first = PdfText(pdf, 1);
        for (const char* text : {s.caption, s.criteria, s.total, "Kelvora", "Corvex", "Page :1"})
            EXPECT_TRUE(first.contains(QString::fromLatin1(text))) << text << "\n" << first.toStdString();
        const QString last = PdfText(pdf, pages);
        EXPECT_TRUE(last.contains(QStringLiteral("Page :%1").arg(pages)));
        EXPECT_TRUE(last.contains(QString::fromLatin1(s.criteria)));
        // The preview is released after use.
        EXPECT_EQ(Forms::Count(), 2);

        // The probe builds the same document.
        const QString probePdf = pdf + QStringLiteral(".probe.pdf");
        QProcess probe;
        probe.start(QStringLiteral(TALLYON_PROBE),
                    {QStringLiteral("--time"), QStringLiteral("--pdf"), probePdf, sample(s.file)});
        ASSERT_TRUE(probe.waitForFinished(120000));
        const QString log = QString::fromUtf8(probe.readAllStandardError());
        ASSERT_EQ(probe.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("PREVIEW pages=%1 orientation=landscape").arg(pages)))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("TIME preview document")));
        EXPECT_EQ(PdfPages(probePdf).first, pages);
        EXPECT_EQ(PdfText(probePdf, 1), first);
    }
}

TEST_F(PreviewWindow, PagingZoomSearchAndTitlesInTheWindow) {
    start(sample("Media_Spend.STR"));
    ASSERT_TRUE(IsReportOpen());
    QStringList menu;
    preview([&](ui::PrintPreviewWindow* w, frmPrint& model) {
        printer::PreviewWidget* view = w->preview();
        const int pages = model.VP.PageCount();
        press(view, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(view->CurrentPage(), pages);
        EXPECT_EQ(w->pageBox()->value(), pages);
        press(view, Qt::Key_PageUp);
        EXPECT_EQ(model.ShownPage(), pages - 1);
        w->action(QStringLiteral("first"))->trigger();
        EXPECT_EQ(view->CurrentPage(), 1);
        w->pageBox()->setValue(2);
        EXPECT_EQ(view->CurrentPage(), 2);

        w->zoomBox()->setCurrentIndex(w->zoomBox()->findText(QStringLiteral("100%")));
        EXPECT_EQ(view->ZoomPercent(), 100);
        w->zoomBox()->setCurrentIndex(w->zoomBox()->findText(QStringLiteral("Fit Page")));
        EXPECT_EQ(view->Zoom(), printer::PreviewWidget::ZoomMode::FitPage);

        recorder->answerInput(QStringLiteral("Zoomline"));
        press(view, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(view->CurrentPage(), 1);
        EXPECT_TRUE(view->HasHighlight(1));
        press(view, Qt::Key_F3);
        EXPECT_TRUE(view->HasHighlight(2));
        EXPECT_FALSE(view->HasHighlight(1));
        press(view, Qt::Key_Escape);
        EXPECT_FALSE(view->HasHighlight(2));
        EXPECT_TRUE(w->isVisible()); // Esc clears the frame; it does not close the window

        w->popupShown = [&](QMenu* m) {
            for (QAction* a : m->actions())
                menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        };
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);

        // Ctrl+T: the title settings dialog; a centred main title.
        qt->onDialogShown = [](QDialog* dialog) {
            auto* t = qobject_cast<ui::TitleSettingsDialog*>(dialog);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->titleBox(1)->text(), QStringLiteral("Media Spend"));
            t->titleBox(1)->setText(QStringLiteral("Spend 2021 to 2023"));
            emit t->titleBox(1)->textEdited(t->titleBox(1)->text());
            t->alignmentBox(1)->setCurrentIndex(2);
            t->okButton()->click();
        };
        press(view, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(model.VP.HeaderText(), QStringLiteral("|Spend 2021 to 2023|"));
        EXPECT_EQ(view->PageCount(), model.VP.PageCount());
    });
    EXPECT_EQ(menu, (QStringList{"&Find\tCtrl+F", "Find &Next\tF3", "-", "&Title Settings\tCtrl+T"}));
    EXPECT_EQ(prompts(), QStringList{"Find What ?"});

    // The next preview starts afresh.
    preview([](ui::PrintPreviewWindow*, frmPrint& model) {
        EXPECT_TRUE(model.FindState.Text.isEmpty());
        EXPECT_EQ(model.VP.HeaderText(), QStringLiteral("Media Spend"));
        EXPECT_EQ(model.MarginTop, 720);
        EXPECT_EQ(model.MarginLeft, 200);
    });
}

} // namespace

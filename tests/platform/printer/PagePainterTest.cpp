// How pages look in PDF where the document leaves the look to the painter:
// the thinnest dotted pen, and a text too high for its box.

#include "platform/printer/PrintOutput.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace printer;

namespace {

// The colour changes along a row of pixels.
int Changes(const QImage& image, int y) {
    int changes = 0;
    for (int x = 1; x < image.width(); ++x)
        if ((qGray(image.pixel(x, y)) < 128) != (qGray(image.pixel(x - 1, y)) < 128)) ++changes;
    return changes;
}

// The row near y with the most dark pixels: where a line lies.
int LineRow(const QImage& image, int y) {
    int best = y, most = -1;
    for (int row = y - 6; row <= y + 6; ++row) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, row)) < 128;
        if (dark > most) best = row, most = dark;
    }
    return best;
}

class PagePainterPdf : public testsupport::TempDirTest {};

TEST_F(PagePainterPdf, ThinDottedLinesShowTheirDots) {
    PrintDocument doc(std::make_shared<FixedTextMetrics>());
    doc.StartDoc();
    doc.SetPen({0, 0, PenStyle::Dot});
    doc.DrawLine(0, 1440, 6000, 1440); // an inch from the top
    doc.SetPen({0, 0, PenStyle::Solid});
    doc.DrawLine(0, 2880, 6000, 2880);
    doc.EndDoc();
    const QString pdf = file(QStringLiteral("rules.pdf"));
    WritePdf(doc, pdf);
    // At 600 dots per inch the lines lie in the rows 600 and 1200; the picture starts at row 500.
    testsupport::runProgram(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                             QStringLiteral("600"), QStringLiteral("-x"), QStringLiteral("0"),
                             QStringLiteral("-y"), QStringLiteral("500"), QStringLiteral("-W"),
                             QStringLiteral("3000"), QStringLiteral("-H"), QStringLiteral("800"),
                             QStringLiteral("-singlefile"), pdf, file(QStringLiteral("rules"))});
    const QImage page(file(QStringLiteral("rules.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(Changes(page, LineRow(page, 100)), 40);
    EXPECT_LE(Changes(page, LineRow(page, 700)), 2);
}

TEST_F(PagePainterPdf, ATextTooHighForItsBoxShowsTheLinesThatFit) {
    PrintDocument doc(std::make_shared<FixedTextMetrics>());
    doc.SetFont({QStringLiteral("Tahoma"), 8});
    doc.StartDoc();
    Table row;
    row.SetColumns({700, 3000});
    row.AddRow();
    row.Cell(0, 0).text = QStringLiteral("Wrapped words here"); // three lines in a row of one
    row.Cell(0, 1).text = QStringLiteral("Next");
    row.Row(0).height = 180;
    doc.PrintTable(row, PrintDocument::BreakMode::None);
    doc.EndDoc();
    const QString pdf = file(QStringLiteral("clip.pdf"));
    WritePdf(doc, pdf);
    const QString text = testsupport::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Wrapped"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Next")));
    EXPECT_FALSE(text.contains(QStringLiteral("words"))) << text.toStdString();
}

} // namespace

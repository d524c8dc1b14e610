// A small document with the program's fonts and metrics, printed to PDF and
// read back with poppler's tools: paper, page count, the texts on their pages
// and the faces that stand in for the program's fonts.

#include "platform/printer/FontMapping.h"
#include "platform/printer/PrintOutput.h"
#include "platform/vb/VbError.h"
#include "tests/support/TestPaths.h"

#include <QFontInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace printer;

namespace {

QString PdfText(const QString& pdf, int page) {
    return testsupport::runProgram(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                    QString::number(page), QStringLiteral("-layout"), pdf,
                                    QStringLiteral("-")});
}

QString PdfInfo(const QString& pdf) {
    return testsupport::runProgram(QStringLiteral("pdfinfo"), {pdf});
}

// The page count and paper of a PDF file as pdfinfo reads them.
struct PdfPaper {
    int pages = 0;
    bool a4 = false;
    bool landscape = false;
};

PdfPaper ReadPaper(const QString& info) {
    PdfPaper paper;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    if (pages.hasMatch()) paper.pages = pages.captured(1).toInt();
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
    paper.a4 = size.hasMatch();
    paper.landscape = paper.a4 && size.captured(1).toDouble() > size.captured(2).toDouble();
    return paper;
}

// A grid-like document: a head repeated on every page, 150 rows, a page
// header and a page footer made for each page.
void BuildReport(PrintDocument& doc, Orientation orientation) {
    doc.SetOrientation(orientation);
    doc.SetMargins({200, 720, 200, 720});
    doc.SetFont({QStringLiteral("Tahoma"), 8});
    doc.SetHeaderText(QStringLiteral("Print test title|Centre part|Right part"));
    doc.SetFooterText(QStringLiteral("X"));
    doc.SetBeforeFooter([](PrintDocument& d) {
        d.SetFooterText(QStringLiteral("Kelvora|Corvex|01-07-2024    Page :%1").arg(d.PageCount()));
        d.SetFooterFont({QStringLiteral("Times New Roman"), 9});
        d.SetFooterColor(0xFF0000);
    });
    auto head = std::make_shared<Table>();
    head->SetColumns({3000, 1500, 1500});
    head->AddRow();
    for (int c = 0; c < 3; ++c) {
        head->Cell(0, c).text = QStringList{"Column head", "Spots", "Spend"}[c];
        head->Cell(0, c).backColor = 0xAAAAFF;
        head->Cell(0, c).align = Align::Center;
    }
    doc.SetPageBreakHooks([](PrintDocument& d) { d.DrawLine(200, d.CurrentY(), 6200, d.CurrentY()); },
                          [head](PrintDocument& d) { d.PrintTable(*head); });
    doc.StartDoc();
    doc.PrintText(u"Criteria: Media in 'TV'");
    doc.PrintTable(*head);
    Table row;
    row.SetColumns({3000, 1500, 1500});
    row.AddRow();
    for (int i = 1; i <= 150; ++i) {
        row.Cell(0, 0).text = QStringLiteral("Row %1").arg(i);
        row.Cell(0, 1).text = QString::number(i * 7);
        row.Cell(0, 1).align = Align::Right;
        row.Cell(0, 2).text = QStringLiteral("1,234.50");
        row.Cell(0, 2).align = Align::Right;
        row.Cell(0, 0).font.bold = i % 10 == 0;
        row.Row(0).minHeight = 270;
        doc.PrintTable(row);
    }
    QImage logo(64, 32, QImage::Format_RGB32);
    logo.fill(QColor(0, 120, 200));
    doc.DrawPicture(logo, {7000, 720, 8440, 1440});
    doc.EndDoc();
}

// The label of the first row printed on a page.
QString FirstRowOn(const PrintDocument& doc, int page) {
    const Page& p = doc.GetPage(page);
    for (const auto& item : p.items)
        if (item.kind == ItemKind::Text && p.TextOf(item).startsWith(u"Row "))
            return p.TextOf(item).toString();
    return {};
}

class PdfOutputTest : public testsupport::TempDirTest {};

} // namespace

TEST_F(PdfOutputTest, PagesPrintOnA4WithTheirTextsOnTheRightPages) {
    PrintDocument doc(std::make_shared<QtTextMetrics>());
    BuildReport(doc, Orientation::Portrait);
    ASSERT_GE(doc.PageCount(), 3);
    const QString pdf = file(QStringLiteral("report.pdf"));
    WritePdf(doc, pdf);

    const QString info = PdfInfo(pdf);
    const PdfPaper paper = ReadPaper(info);
    EXPECT_EQ(paper.pages, doc.PageCount()) << info.toStdString();
    EXPECT_TRUE(paper.a4) << info.toStdString();
    EXPECT_FALSE(paper.landscape) << info.toStdString();

    for (int page = 1; page <= doc.PageCount(); ++page) {
        const QString text = PdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Print test title"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Right part"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Column head"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Page :%1").arg(page))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Kelvora"))) << page;
        const QString first = FirstRowOn(doc, page);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(first)))) << page;
        if (page > 1) {
            EXPECT_FALSE(
                PdfText(pdf, page - 1).contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(first))))
                << first.toStdString() << " also on page " << page - 1;
            EXPECT_FALSE(text.contains(QStringLiteral("Criteria")));
        }
    }
    EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("Criteria: Media in 'TV'")));
    EXPECT_TRUE(PdfText(pdf, doc.PageCount()).contains(QStringLiteral("Row 150")));

    // The stand-ins of the program's faces are what the file embeds.
    const QString fonts = testsupport::runProgram(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans-Bold"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSerif"))) << fonts.toStdString();
}

TEST_F(PdfOutputTest, LandscapeDocumentsPrintOnLandscapePaper) {
    PrintDocument doc(std::make_shared<QtTextMetrics>());
    BuildReport(doc, Orientation::Landscape);
    const QString pdf = file(QStringLiteral("wide.pdf"));
    WritePdf(doc, pdf);
    const QString info = PdfInfo(pdf);
    const PdfPaper paper = ReadPaper(info);
    EXPECT_EQ(paper.pages, doc.PageCount()) << info.toStdString();
    EXPECT_TRUE(paper.a4) << info.toStdString();
    EXPECT_TRUE(paper.landscape) << info.toStdString();
}

TEST_F(PdfOutputTest, FailuresAreReported) {
    PrintDocument doc(std::make_shared<QtTextMetrics>());
    try {
        WritePdf(doc, file(QStringLiteral("empty.pdf")));
        ADD_FAILURE() << "wrote a document without pages";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::InvalidProcedureCall);
    }
    BuildReport(doc, Orientation::Portrait);
    try {
        WritePdf(doc, file(QStringLiteral("no/such/folder/report.pdf")));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::PathFileAccessError);
    }
}

TEST(FontMapping, TheProgramsFacesPrintWithInstalledStandIns) {
    struct Case {
        const char* named;
        const char* installed;
    } cases[] = {
        {"Tahoma", "DejaVu Sans"}, {"tahoma", "DejaVu Sans"},        {"Times New Roman", "Liberation Serif"},
        {"", "DejaVu Sans"},       {"DejaVu Serif", "DejaVu Serif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledFamily(QString::fromLatin1(c.named)), QLatin1String(c.installed)) << c.named;
        // The stand-in is on this machine (the install script puts it there).
        const QFont font = QtFontFor({QString::fromLatin1(c.named), 9});
        EXPECT_EQ(QFontInfo(font).family(), QLatin1String(c.installed)) << c.named;
        EXPECT_EQ(font.pixelSize(), 180);
    }
}

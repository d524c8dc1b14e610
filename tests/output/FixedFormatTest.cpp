// The fixed-format reports as the frame runs them, on small tables with fixed
// metrics: the texts and variables they hand to the preview, the printed
// lines of each format (computed columns, groups, totals, suppressed blank
// lines, conditional footers, a page per date and station), the layout
// caption spliced safely, the command line ending the program after the
// preview, and every failure shown as a numbered error with nothing left behind.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "output/FixedFormats.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/printer/TextMetrics.h"
#include "platform/vb/Cursor.h"
#include "report/Forms.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/output/BandedTestSupport.h"
#include "tools/probe/DocumentText.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

// The advertising fields of formats 1 and 3; `without` leaves one out.
std::vector<Column> AdvertisingColumns(const QString& without = QString()) {
    std::vector<Column> columns = {
        {"MEDIA", 'C', 10},    {"MEDIANAME", 'C', 20},  {"MANUFACT", 'C', 20},   {"BRAND", 'C', 12},
        {"SUBBRAND", 'C', 14}, {"PRODUCT", 'C', 14},    {"GROUP", 'C', 10},      {"CATEGORY", 'C', 12},
        {"SECTOR", 'C', 12},   {"DATE", 'D', 8},        {"TIME", 'C', 8},        {"SIZE_DURN", 'C', 10},
        {"LANGUAGE", 'C', 10}, {"PAGE_BREAK", 'C', 5},  {"AMT_USD", 'N', 12, 2}, {"SPACE", 'N', 8, 2},
        {"COLOR", 'C', 6},     {"MEDIALEVEL", 'C', 12}, {"POSITION", 'C', 3},    {"TOTAL_ADS", 'C', 3},
        {"AD_TYPE", 'C', 12},  {"AD_DESC", 'C', 20},    {"MAIN_TYPO", 'C', 12},  {"PROG_NAME", 'C', 20}};
    std::erase_if(columns, [&](const Column& c) { return c.name == without; });
    return columns;
}

std::vector<std::vector<QVariant>> AdvertisingRows(const QString& without = QString()) {
    std::vector<std::vector<QVariant>> rows = {
        {"TV",
         "Metro TV",
         "Hanami Motor",
         "Hanami",
         "Hanami Sora",
         "Sora Sedan",
         "Cars",
         "Automotive",
         "Autos",
         QDate(2023, 3, 16),
         "21:00:00",
         "30s",
         "English",
         "2",
         799.5,
         30,
         "",
         "Television",
         "3",
         "8",
         "",
         "Sora launch",
         "",
         "Quiz Night"},
        {"TV",
         "Metro TV",
         "Hanami Motor",
         "Hanami",
         "Hanami Sora",
         "Sora Sedan",
         "Cars",
         "Automotive",
         "Autos",
         QDate(2023, 3, 15),
         "20:15:00",
         "30s",
         "Arabic",
         "1",
         1200.5,
         30,
         "",
         "Television",
         "1",
         "6",
         "Spot",
         "Sora launch",
         "Drama",
         "Desert Stories"},
        {"Press",
         "Evening Post",
         "Hanami Motor",
         "Hanami",
         "Hanami Trek",
         "Trek SUV",
         "Cars",
         "Automotive",
         "Autos",
         QDate(2023, 3, 17),
         "",
         "Half Page",
         "French",
         "12",
         300,
         50,
         "Colour",
         "Press",
         "",
         "",
         "Display",
         "Trek print ad",
         "",
         "Business"},
    };
    const std::vector<Column> all = AdvertisingColumns();
    for (std::size_t c = all.size(); c-- > 0;)
        if (all[c].name == without)
            for (auto& row : rows)
                row.erase(row.begin() + std::ptrdiff_t(c));
    return rows;
}

void WriteProgramLog(const QString& path) {
    writeData(
        path,
        {{"DATE", 'D', 8},
         {"MEDIA_NAME", 'C', 12},
         {"TIMEST", 'C', 8},
         {"PROG_NAME", 'C', 14},
         {"TYPOLOGY", 'C', 8},
         {"TIMESTART", 'C', 8},
         {"TIMEEND", 'C', 8},
         {"TIME_DURN", 'C', 8},
         {"BREAK", 'C', 14},
         {"PRODUCT", 'C', 14},
         {"BRAND", 'C', 10},
         {"ADDESC", 'C', 16},
         {"TIMEBRK", 'C', 8},
         {"ADTP", 'C', 8},
         {"LANG", 'C', 8},
         {"REEL_DURN", 'N', 5},
         {"PRICEDOLL", 'N', 10, 2}},
        {{QDate(2023, 3, 1), "A", "18:01:00", "News", "News", "18:00:00", "18:30:00", "00:30:00",
          "Opening Break", "Cola 330ml", "Fizzle", "Fizzle launch", "18:01:00", "Spot", "English", 30, 150.5},
         {QDate(2023, 3, 1), "A", "18:01:30", "News", "News", "18:00:00", "18:30:00", "00:30:00",
          "Opening Break", "Station Promo", "A", "Tonight", "18:01:00", "Promo", "English", 15, 0},
         // a programme whose break logged no advertising
         {QDate(2023, 3, 1), "A", "18:40:00", "Quiz", "Game", "18:30:00", "19:30:00", "01:00:00", "Break 1",
          "", "", "", "", "", "", 0, 0},
         {QDate(2023, 3, 1), "B", "18:05:00", "News", "News", "18:00:00", "18:30:00", "00:30:00",
          "Opening Break", "Cola 1.5L", "Fizzle", "Fizzle summer", "18:05:00", "Spot", "Arabic", 20, 99.25}});
}

class FixedFormats : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frmPrint::SetTextMetrics(std::make_shared<printer::FixedTextMetrics>());
        dir = folder(QStringLiteral("data"));
        writeData(dir + "/ADS.DBF", AdvertisingColumns(), AdvertisingRows());
        writeSpendLayout(dir);
        host.scripts[QStringLiteral("frmPrint")] = [this](Dialog& d) {
            auto& p = static_cast<frmPrint&>(d);
            pages.clear();
            for (int page = 1; page <= p.VP.PageCount(); ++page) {
                QStringList lines;
                for (const QString& line : documenttext::PageLines(p.VP, page)) {
                    QStringList cells;
                    for (const QString& cell : line.split(QLatin1Char('\t')))
                        if (!cell.trimmed().isEmpty()) cells << cell.trimmed();
                    lines << cells.join(QLatin1Char('|'));
                }
                pages.push_back(lines);
            }
            landscape = p.VP.GetOrientation() == printer::Orientation::Landscape;
            margins = {p.MarginLeft, p.MarginTop, p.MarginRight, p.MarginBottom};
        };
    }
    void TearDown() override {
        frmPrint::SetTextMetrics(nullptr);
        FrameTest::TearDown();
    }
    // Spend.str in `data`: spend by media level.
    void writeSpendLayout(const QString& data) {
        writeLayout(data + "/Spend.str",
                    {{"MEDIALEVEL", "Media Level", "C", 12, 0, "R", 1, true, false, 0, ""},
                     {"AMT_USD", "Spend", "N", 12, 2, "", 1, false, false, 0, ""}});
    }
    // The next preview's clock.
    void fixClock() {
        frmPrint& p = frmPrint::Default();
        p.Today = [] { return QDate(2024, 7, 1); };
        p.TimeOfDay = [] { return QTime(9, 5, 7); };
    }
    void menu(const char* key) {
        fixClock();
        RunEvent([key] { MDIForm1::Default().Toolbar1_ButtonMenuClick(QString::fromLatin1(key)); });
    }
    // After a report: no window left, the normal pointer, the logo in the grid.
    void expectReleased() {
        EXPECT_EQ(Forms::Count(), 2); // the main and the report window
        EXPECT_FALSE(vb::IsHourglassShown());
        EXPECT_EQ(frmPrint::Default().Data, nullptr); // a fresh window
    }

    QString dir;
    std::vector<QStringList> pages; // the lines of the last preview, cells trimmed and "|"-joined
    bool landscape = false;
    printer::Margins margins;
};

TEST_F(FixedFormats, Format1FromTheToolbar) {
    ASSERT_TRUE(open(dir + "/Spend.str"));
    frmMain::Default().mLayoutCaption = QStringLiteral("TV+Radio;Print|Web"); // text that could split fields
    menu("fmt1");
    ASSERT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_EQ(host.shown, std::vector<QString>{"frmPrint"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(landscape);
    EXPECT_EQ(margins.top, 720);
    EXPECT_EQ(margins.bottom, 720);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(pages[0],
              (QStringList{
                  "Kelvora",
                  "Page :|1|S1 - Detailed Monthly Report in Units|09:05:07|Monday, July 01, 2024",
                  "Markets:|TV&Radio,Print/Web Spends in units",
                  "BRAND|SUBBRAND|PRODUCT|GROUP",
                  "Date|Ad. Description|Time(GMT)/Col|Dur|Ln  Ps/Ct/Bk|US $|Program Details",
                  "Media|Evening Post",
                  "Manufacture|Hanami Motor",
                  "Hanami|Hanami Trek|Trek SUV|Cars",
                  // no time: the colour; not broadcast: no position or total of ads
                  "Fri 17/03/23|Trek print ad(Display)|Colour|Half Page|F|/ /12|300|Business",
                  "Total Spots :|1|Total USD :|300|Total Space Units :|50",
                  "Media|Metro TV",
                  "Manufacture|Hanami Motor",
                  "Hanami|Hanami Sora|Sora Sedan|Cars",
                  "Wed 15/03/23|Sora launch(Spot)|20:15:00|30s|A|1  /6  /1|1200.5|Desert Stories (Drama)",
                  "Thu 16/03/23|Sora launch|21:00:00|30s|E|3  /8  /2|799.5|Quiz Night",
                  "Total Spots :|2|Total USD :|2000|Total Space Units :|60",
              }));
    expectReleased();
    const QVariant logo = frmMain::Default().VSFlexGrid1.CellData(0, 0);
    EXPECT_EQ(logo.typeId(), QMetaType::QImage);
    EXPECT_FALSE(logo.value<QImage>().isNull());
    EXPECT_TRUE(IsReportOpen());
}

TEST_F(FixedFormats, Format3FromTheCommandLineEndsTheProgram) {
    frmMain& report = frmMain::Default();
    report.CommandLine = dir + "/ADS.DBF,3";
    fixClock();
    RunEvent([&] { report.Form_Activate(); });
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_EQ(host.shown, std::vector<QString>{"frmPrint"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].mid(2, 3),
              (QStringList{"Markets:|Spends in units", "BRAND|SUBBRAND|PRODUCT|SECTOR|CATEGORY",
                           "Date|Ad. Description|Time(GMT)/Col|Dur|Ln  Ps/Ct/Bk|US $|Program Details"}));
    EXPECT_EQ(pages[0][7], QStringLiteral("Hanami|Hanami Trek|Trek SUV|Autos|Automotive"));
    EXPECT_TRUE(ProgramHasEnded());
}

TEST_F(FixedFormats, ProgramLogWithAPagePerDateAndStation) {
    const QString log = folder(QStringLiteral("log"));
    WriteProgramLog(log + "/PROGLOG.DBF");
    fixClock();
    bool ended = false;
    EXPECT_FALSE(open(log + "/PROGLOG.DBF,2", &ended));
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(landscape);
    EXPECT_EQ(margins.top, 0);
    EXPECT_EQ(margins.left, 0);
    const QStringList head = {
        "PROGRAM/BREAK/PRODUCT|BRAND/SUB BRAND|AD. DESCRIPTION|TIME|AD.TYPE|LANG.|DUR.|USD", "."};
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0],
              (QStringList{"Kelvora", "Period|01/03/2023", "Station|A",
                           "Page :|1|T.V Program Log|09:05:07|Monday, July 01, 2024", "."} +
               head +
               QStringList{"News - News [ 18:00:00 - 18:30:00 ] 00:30:00", "Opening Break",
                           "Cola 330ml|Fizzle|Fizzle launch|18:01:00|Spot|English|30|150.5",
                           "Station Promo|A|Tonight|18:01:00|Promo|English|15", // its 0 price blank
                           "Programwise Breaks :|2|Total :|45|150.5",
                           // a programme without advertising: its blank line and its footer left out
                           "Quiz - Game [ 18:30:00 - 19:30:00 ] 01:00:00", "Break 1",
                           "Stationwise Breaks :|2|Total :|45|150.5"}));
    EXPECT_EQ(pages[1],
              (QStringList{"Period|01/03/2023", "Station|B",
                           "Page :|2|T.V Program Log|09:05:07|Monday, July 01, 2024", "."} +
               head +
               QStringList{"News - News [ 18:00:00 - 18:30:00 ] 00:30:00", "Opening Break",
                           "Cola 1.5L|Fizzle|Fizzle summer|18:05:00|Spot|Arabic|20|99.25",
                           "Programwise Breaks :|1|Total :|20|99.25",
                           "Stationwise Breaks :|1|Total :|20|99.25", "Total Breaks :|3|65|249.75"}));
    expectReleased();
}

TEST_F(FixedFormats, FailuresShowANumberedErrorAndLeaveNothingBehind) {
    const QString missing = folder(QStringLiteral("nolanguage"));
    writeData(missing + "/ADS.DBF", AdvertisingColumns(QStringLiteral("LANGUAGE")),
              AdvertisingRows(QStringLiteral("LANGUAGE")));
    writeSpendLayout(missing);
    const struct {
        QString layout;
        const char* key;
        const char* error; // how the message starts
    } cases[] = {
        {dir + "/Spend.str", "fmt2", "Error -2147217900\r\n"},         // the query: no program log fields
        {missing + "/Spend.str", "fmt1", "Error 3265\r\nItem cannot"}, // the report: a detail field missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        recorder->clear();
        host.shown.clear();
        ASSERT_TRUE(open(c.layout)) << prompts().join('|').toStdString();
        menu(c.key);
        ASSERT_EQ(prompts().size(), 1) << prompts().join('|').toStdString();
        EXPECT_TRUE(prompts()[0].startsWith(QString::fromLatin1(c.error))) << prompts()[0].toStdString();
        EXPECT_TRUE(host.shown.empty());
        expectReleased();
        EXPECT_TRUE(IsReportOpen());
        EXPECT_FALSE(ProgramHasEnded());
    }
}

TEST_F(FixedFormats, TheReportsTextsAndVariables) {
    frmPrint preview;
    flexgrid::FlexGrid grid;
    auto data = bandedtest::Records({{"N", ado::adNumeric}}, {});
    SetUpFixedFormat(preview, FixedFormat::Format1, grid, *data, QString());
    EXPECT_EQ(preview.ReportGrid, &grid);
    EXPECT_EQ(preview.Data, data.get());
    EXPECT_EQ(preview.GroupCriteria, QStringLiteral("medianame,manufact,brand,subbrand,product,group"));
    EXPECT_EQ(preview.RHFormat, QStringLiteral("img;0,0|lbl;Kelvora;;;;0;;14;true;;;;;;16711680"));
    EXPECT_TRUE(preview.PFFormat.isEmpty());
    EXPECT_FALSE(preview.ShowColumn || preview.SuppressZero || preview.SuppressBlankLines);
    preview.GroupFormats = std::make_unique<GroupFormatList>();
    preview.ReportVariables = std::make_unique<clsVariables>();
    EXPECT_EQ(preview.GetDetailFieldList(),
              QStringLiteral("date,ad_dest,pb,size_durn,language,amt_usd,main_type"));
    preview.BuildGroupFormats();
    preview.PrepareVariables();
    const char* calculations[] = {"count *", "count *", "sum amt_usd", "sum space", "count media"};
    ASSERT_EQ(preview.ReportVariables->Count(), 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(preview.ReportVariables->Item(i).Calculation(), QString::fromLatin1(calculations[i - 1]))
            << i;
    EXPECT_TRUE(preview.GroupFormats->Item(2).GroupFormat.startsWith(QStringLiteral(
        "lbl;Total Spots :;1200;;;;;;true|fun;Var5;800;;;;;;true|lbl;Total USD :;1080;;;;;;true|"
        "fun;Var3;1200")));

    frmPrint log;
    SetUpFixedFormat(log, FixedFormat::ProgramLog, grid, *data, QStringLiteral("ignored"));
    EXPECT_EQ(log.GroupCriteria, QStringLiteral("date,media_name*+prog_name+break"));
    EXPECT_TRUE(log.SuppressZero && log.SuppressBlankLines);
    EXPECT_EQ(log.MarginTop, 0);
    EXPECT_TRUE(log.GFFormat.contains(
        QStringLiteral("lin;solidline2;13350;;;2*+\r\nlin;dotline2;13350;;;2;;;;;;;,2")));
    EXPECT_EQ(
        FixedFormatQuery(FixedFormat::ProgramLog, QStringLiteral("PROGLOG.DBF")),
        QStringLiteral("SELECT * FROM [PROGLOG.DBF] ORDER BY date, media_name, timest, prog_name, timebrk"));
    EXPECT_TRUE(
        FixedFormatQuery(FixedFormat::Format3, QStringLiteral("ADS.DBF"))
            .endsWith(QStringLiteral(
                "FROM [ADS.DBF] ORDER BY medianame, manufact, brand, subbrand, product, category, sector, "
                "date, time")));
}

} // namespace

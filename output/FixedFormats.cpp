#include "output/FixedFormats.h"

#include "output/FormatItem.h"
#include "output/ReportedEvent.h"
#include "output/frmPrint.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/MsgBox.h"
#include "report/PhaseTimes.h"
#include "report/Pictures.h"
#include "report/PublicModule.h"

#include <QStringList>

namespace {

QString Lines(std::initializer_list<QString> lines) {
    return QStringList(lines).join(QStringLiteral("\r\n"));
}

// A horizontal rule of the page's width in twips.
QString Rule(int width, const QString& name = QString(), const QString& pen = QString()) {
    return QStringLiteral("lin;") + name + QLatin1Char(';') + QString::number(width) +
           QStringLiteral(";;;2") + (pen.isEmpty() ? QString() : QStringLiteral(";;;;;;;") + pen);
}

const QString kReportHeader = QStringLiteral("img;0,0|lbl;Kelvora;;;;0;;14;true;;;;;;16711680");

// Formats 1 and 3: the computed columns, then the table and the order.
QString AdvertisingQuery(const QString& table, const QString& order) {
    return QStringLiteral("SELECT *, ") + QStringLiteral("IIf(time<>' ',Time,color) as Pb,") +
           QStringLiteral("IIf(Medialevel='Television' Or Medialevel='Radio' Or Medialevel='Outdoor' Or "
                          "Medialevel='Cinema',Position,' ') as Pos,") +
           QStringLiteral("IIf(Medialevel='Television' Or Medialevel='Radio' Or Medialevel='Outdoor'Or "
                          "Medialevel='Cinema',Total_Ads,' ') as TolAd,") +
           QStringLiteral("IIf(ad_type<>' ',Trim(ad_desc)+ '(' + Trim(ad_type)+')',ad_desc) as ad_dest,") +
           QStringLiteral("IIf(main_typo<>' ',Trim(Prog_name)+ ' '+'('+Trim(main_typo)+')',prog_name) as "
                          "main_type ") +
           QStringLiteral("FROM ") + ado::BracketedName(table) + QStringLiteral(" ") +
           QStringLiteral("ORDER BY ") + order;
}

struct ReportTexts {
    QString GroupCriteria, PHFormat, GHFormat, DetFormat, GFFormat, RFFormat;
};

ReportTexts AdvertisingTexts(bool categories, const QString& layoutCaption) {
    const QString rule = Rule(11400);
    ReportTexts t;
    t.GroupCriteria = categories ? QStringLiteral("medianame,manufact,brand,subbrand,product,category,sector")
                                 : QStringLiteral("medianame,manufact,brand,subbrand,product,group");
    t.PHFormat = Lines({
        QStringLiteral(
            "lbl;Page :;610;;;;;;true|fun;pagecount;500;;;;;;true|lbl;S1 - Detailed Monthly Report in "
            "Units;6000;;;7;;;true|fun;time;1300;;;;;;true|fun;date;2800;;;;;;true;;;;dddd, mmmm dd, "
            "yyyy"),
        QStringLiteral("lbl;Markets:;900;;;;;;true|lbl;") + SpliceableText(layoutCaption) +
            QStringLiteral(" Spends in units;4000;;;;;;true"),
        rule,
        categories
            ? QStringLiteral("lbl;BRAND;2000;;;;;;true|lbl;SUBBRAND;2000;;;;;;true|lbl;PRODUCT;2600;;;;;;"
                             "true|lbl;SECTOR;2500;;;;;;true|lbl;CATEGORY;2000;;;;;;true")
            : QStringLiteral("lbl;BRAND;2000;;;;;;true|lbl;SUBBRAND;2000;;;;;;true|lbl;PRODUCT;2600;;;;;;"
                             "true|lbl;GROUP;2000;;;;;;true"),
        QStringLiteral("lbl;Date;1000|lbl;Ad. Description;2600|lbl;Time(GMT)/Col;1500|lbl;Dur;650|lbl;Ln  "
                       "Ps/Ct/Bk;1300|lbl;US $;800;;;8|lbl;Program Details;1500"),
        rule,
    });
    t.GHFormat = Lines({
        QStringLiteral("lbl;Media;1200;;;;;;true|txt;medianame;5000;;;;;;true"),
        QStringLiteral("lbl;Manufacture;1200;;;;;;true|txt;manufact;5000;;;;;;true"),
        categories
            ? QStringLiteral("txt;brand;2000;;;;;;true|txt;subbrand;2000;;;;;;true|txt;product;2600;;;;;;"
                             "true|txt;sector;2500;;;;;;true|txt;category;2000;;;;;;true")
            : QStringLiteral("txt;brand;2000;;;;;;true|txt;subbrand;2000;;;;;;true|txt;product;2600;;;;;;"
                             "true|txt;group;2000;;;;;;true"),
    });
    t.DetFormat =
        QStringLiteral("txt;date;1500;;;;;;;;;;ddd "
                       "dd/mm/yy|txt;ad_dest;2600|txt;pb;1000|txt;size_durn;700|txt;language;250;;1|"
                       "fun;concat(pos,/,tolad,/,page_break);1000|txt;amt_usd;800;;;8|txt;main_type;3400");
    t.GFFormat = Lines({
        QStringLiteral("lbl;Total Spots :;1200;;;;;;true|fun;count(Media);800;;;;;;true|lbl;Total USD "
                       ":;1080;;;;;;true|fun;sum(amt_usd);1200;;;;;;true|lbl;Total Space Units "
                       ":;1700;;;;;;true|fun;sum(space);1000;;;;;;true"),
        rule,
    });
    t.RFFormat = rule;
    return t;
}

ReportTexts ProgramLogTexts() {
    const QString totals = QStringLiteral(
        "|fun;count(break);1000;;;6;;;true|lbl;Total :;8000;;;;;;true|fun;sum(reel_durn);800;;;8;;;true"
        "|fun;sum(pricedoll);1100;;;8;;;true");
    ReportTexts t;
    t.GroupCriteria = QStringLiteral("date,media_name*+prog_name+break");
    t.PHFormat = Lines({
        QStringLiteral("lbl;Period;900;;;;;;true|txt;date;1200;;;;;;true"),
        QStringLiteral("lbl;Station;900;;;;;;true|txt;media_name;3000;;;;;;true"),
        QStringLiteral(
            "lbl;Page :;610;;;;;;true|fun;pagecount;500;;;;;;true|lbl;T.V Program "
            "Log;8000;;;7;;;true|fun;time;1300;;;;;;true|fun;date;3000;;;;;;true;;;;dddd, mmmm dd, "
            "yyyy"),
        Rule(13350),
        QStringLiteral("lbl;.;100;50"),
        QStringLiteral(
            "lbl;PROGRAM/BREAK/PRODUCT;3500;;;;;;true|lbl;BRAND/SUB BRAND;2000;;;;;;true|lbl;AD. "
            "DESCRIPTION;3000;;;;;;true|lbl;TIME;1000;;;;;;true|lbl;AD.TYPE;1000;;;7;;;true|lbl;LANG.;"
            "1000;;;;;;true|lbl;DUR.;800;;;8;;;true|lbl;USD;1100;;;8;;;true"),
        QStringLiteral("lbl;.;100;50"),
        Rule(13350),
    });
    t.GHFormat = QStringLiteral(
        "+fun;concat(prog_name*, - ,typology*, [ ,timestart, - ,timeend, ], ,time_durn);10000;;;;;;true"
        "+lbl;;500|txt;break;5000;;;;;;;true");
    t.DetFormat = QStringLiteral(
        "lbl;;1000|txt;product;2500|txt;brand;2000|txt;addesc;3000|txt;timebrk;1000;;;;;;;;;;hh:mm:ss|"
        "txt;adtp;1000;;;7|txt;lang;1000|txt;reel_durn;800;;;8|txt;pricedoll;1100;;;8");
    t.GFFormat = Lines({
        Rule(13350, QStringLiteral("solidline1")),
        QStringLiteral("lbl;;500|lbl;Stationwise Breaks :;2000;;;;;;true") + totals,
        Rule(13350, QStringLiteral("solidline2")) + QStringLiteral("*+"),
        Rule(13350, QStringLiteral("dotline2"), QStringLiteral(",2")),
        QStringLiteral("lbl;;500|lbl;Programwise Breaks :;2000;;;;;;true") + totals,
        Rule(13350, QStringLiteral("dotline2"), QStringLiteral(",2")) + QStringLiteral("*"),
    });
    t.RFFormat = Lines({
        Rule(13350, QStringLiteral("solidline1")),
        QStringLiteral(
            "lbl;Total Breaks :;1500;;;;;;true|fun;count(break);1000;;;6;;;true|lbl;;9000;;;;;;true|"
            "fun;sum(reel_durn);800;;;8;;;true|fun;sum(pricedoll);1100;;;8;;;true"),
        Rule(13350, QStringLiteral("solidline2")),
    });
    return t;
}

} // namespace

QString FixedFormatQuery(FixedFormat format, const QString& table) {
    switch (format) {
    case FixedFormat::Format1:
        return AdvertisingQuery(
            table, QStringLiteral("medianame, manufact, brand, subbrand, product, group, date, time"));
    case FixedFormat::Format3:
        return AdvertisingQuery(
            table,
            QStringLiteral("medianame, manufact, brand, subbrand, product, category, sector, date, time"));
    case FixedFormat::ProgramLog:
        break;
    }
    return QStringLiteral("SELECT * ") + QStringLiteral("FROM ") + ado::BracketedName(table) +
           QStringLiteral(" ") + QStringLiteral("ORDER BY date, media_name, timest, prog_name, timebrk");
}

void SetUpFixedFormat(frmPrint& preview, FixedFormat format, flexgrid::FlexGrid& reportGrid,
                      ado::Recordset& data, const QString& layoutCaption) {
    const bool programLog = format == FixedFormat::ProgramLog;
    const ReportTexts texts =
        programLog ? ProgramLogTexts() : AdvertisingTexts(format == FixedFormat::Format3, layoutCaption);
    preview.ReportGrid = &reportGrid;
    preview.Data = &data;
    if (!programLog) {
        preview.MarginTop = 720;
        preview.MarginBottom = 720;
        preview.MarginLeft = 0;
        preview.MarginRight = 0;
    }
    preview.GroupCriteria = texts.GroupCriteria;
    preview.RHFormat = kReportHeader;
    preview.PHFormat = texts.PHFormat;
    preview.GHFormat = texts.GHFormat;
    preview.DetFormat = texts.DetFormat;
    preview.GFFormat = texts.GFFormat;
    preview.RFFormat = texts.RFFormat;
    preview.ShowColumn = false;
    if (programLog) {
        preview.SuppressZero = true;
        preview.SuppressBlankLines = true;
    }
}

void PrintFixedFormat(FixedFormat format, flexgrid::FlexGrid& reportGrid, const QString& layoutCaption) {
    if (gDataTable.isEmpty()) {
        vb::MsgBox(QStringLiteral("Open a report before printing a fixed-format report."), vb::vbExclamation);
        return;
    }
    RunReported([&] {
        // Declared before the window's release: the records outlive the preview that reads them.
        ado::Recordset data;
        ReleaseDefaultOnExit<frmPrint> release;
        {
            vb::HourglassGuard hourglass;
            report::PhaseTimer timer(QStringLiteral("report query"));
            data.Open(FixedFormatQuery(format, gDataTable), gConn.get(), ado::adOpenForwardOnly,
                      ado::adLockReadOnly);
        }
        // The report header's "img;0,0" prints the logo from the grid's first cell.
        if (reportGrid.Rows() < 1) reportGrid.SetRows(1);
        if (reportGrid.Cols() < 1) reportGrid.SetCols(1);
        reportGrid.SetCellData(0, 0, QVariant::fromValue(ProgramPicture(QStringLiteral("ZentioLogo"))));
        frmPrint& preview = frmPrint::Default();
        SetUpFixedFormat(preview, format, reportGrid, data, layoutCaption);
        preview.ShowModal();
    });
}

#include "bench/generator/SampleGenerator.h"

#include "bench/generator/ClipImages.h"
#include "bench/generator/GeneratorUtil.h"
#include "platform/dbase/DbfTable.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <vector>

namespace samplegen {
namespace {

using dbase::DbfTable;
using dbase::FieldDef;
using dbase::FieldType;

QString number(double value, const char* mask = "0") {
    return vb::Format(value, QString::fromLatin1(mask));
}

// ---- the advertising market ----

struct Medium {
    QString media; // MEDIA: the cross-tab's media type
    QString level; // MEDIALEVEL: what the fixed-format reports test
    int weight;    // share of the records
    QStringList channels;
};

struct Brand {
    QString advertiser, manufacturer, brand, category, sector, group;
    QStringList subbrands, products;
};

struct Programme {
    QString name, typology;
};

std::vector<Medium> media() {
    return {
        {QStringLiteral("TV"),
         QStringLiteral("Television"),
         38,
         {QStringLiteral("Channel One"), QStringLiteral("Metro TV"), QStringLiteral("Gulf Vision"),
          QStringLiteral("Télé Soleil"), QStringLiteral("Sport Plus"), QStringLiteral("Family Channel")}},
        {QStringLiteral("Radio"),
         QStringLiteral("Radio"),
         20,
         {QStringLiteral("Coast FM"), QStringLiteral("City Radio 99.2"), QStringLiteral("Radio Cœur"),
          QStringLiteral("Voice of the Valley")}},
        {QStringLiteral("Newspapers"),
         QStringLiteral("Press"),
         18,
         {QStringLiteral("The Daily Herald"), QStringLiteral("Evening Post"), QStringLiteral("Le Quotidien"),
          QStringLiteral("Business Times"), QStringLiteral("Al Waseet")}},
        {QStringLiteral("Magazines"),
         QStringLiteral("Press"),
         8,
         {QStringLiteral("Femme d'Aujourd'hui"), QStringLiteral("Motor World"),
          QStringLiteral("Gourmet Monthly"), QStringLiteral("Tech Review")}},
        {QStringLiteral("Outdoor"),
         QStringLiteral("Outdoor"),
         10,
         {QStringLiteral("Citywide Billboards"), QStringLiteral("Airport Displays"),
          QStringLiteral("Metro Posters")}},
        {QStringLiteral("Cinema"),
         QStringLiteral("Cinema"),
         6,
         {QStringLiteral("Grand Cinemas"), QStringLiteral("Cinéma Rex"),
          QStringLiteral("Starlight Multiplex")}},
    };
}

Brand brand(const char* advertiser, const char* manufacturer, const char* name, const char* category,
            const char* sector, const char* group, std::initializer_list<const char*> subbrands,
            std::initializer_list<const char*> products) {
    Brand b{QString::fromUtf8(advertiser),
            QString::fromUtf8(manufacturer),
            QString::fromUtf8(name),
            QString::fromUtf8(category),
            QString::fromUtf8(sector),
            QString::fromUtf8(group),
            {},
            {}};
    for (const char* s : subbrands)
        b.subbrands << QString::fromUtf8(s);
    for (const char* p : products)
        b.products << QString::fromUtf8(p);
    return b;
}

// In order of advertising weight: the first brands take most of the records.
std::vector<Brand> brands() {
    return {
        brand("Northwind Beverages", "Northwind Holdings", "Fizzle Cola", "Soft Drinks", "Beverages",
              "Carbonates", {"Fizzle Classic", "Fizzle Zero"},
              {"Fizzle Cola 330ml Can", "Fizzle Cola 1.5L Bottle"}),
        brand("Zoomline Telecom", "Zoomline Group", "Zoomline Mobile", "Telecom Services",
              "Telecommunications", "Mobile", {"Zoomline Prepaid", "Zoomline Postpaid"},
              {"Prepaid Recharge", "Family Plan"}),
        brand("Sparkle Home Care", "Brightway Industries", "Sparkle", "Detergents", "Household", "Laundry",
              {"Sparkle Ultra", "Sparkle Gentle"}, {"Sparkle Powder 3kg", "Sparkle Liquid 2L"}),
        brand("Gulf National Bank", "Gulf National Bank", "GNB", "Banking", "Finance", "Retail Banking",
              {"GNB Cards", "GNB Home Loans"}, {"Platinum Card", "Home Loan Offer"}),
        brand("Laiterie Alpine", "Laiterie Alpine S.A.", "Crème Douce", "Dairy", "Food", "Yoghurt",
              {"Crème Douce Nature", "Crème Douce Fruits"}, {"Yoghurt 4-pack", "Dessert Cup"}),
        brand("O'Connell Foods", "O'Connell Foods Ltd", "Mama's Kitchen", "Ready Meals", "Food", "Frozen",
              {"Mama's Classics", "Mama's Light"}, {"Lasagne 400g", "Chicken Curry 350g"}),
        brand("Hanami Motors", "Hanami Motor Corporation", "Hanami", "Automotive", "Automotive", "Cars",
              {"Hanami Sora", "Hanami Trek"}, {"Sora Sedan", "Trek SUV"}),
        brand("AeroStar Airlines", "AeroStar Aviation", "AeroStar", "Airlines", "Travel", "Air Travel",
              {"AeroStar Economy", "AeroStar Business"}, {"Summer Fares", "Business Class"}),
        brand("Velour Cosmetics", "Maison Velour", "Velour", "Cosmetics", "Personal Care", "Make-up",
              {"Velour Lips", "Velour Skin"}, {"Lipstick Rouge", "Day Cream"}),
        brand("QuickBite Restaurants", "QuickBite International", "QuickBite", "Fast Food", "Restaurants",
              "Burgers", {"QuickBite Meals", "QuickBite Breakfast"},
              {"Double Burger Meal", "Breakfast Wrap"}),
        brand("Desert Spring Water Co", "Northwind Holdings", "Desert Spring", "Bottled Water", "Beverages",
              "Water", {"Desert Spring Still", "Desert Spring Sparkling"}, {"Water 500ml", "Water 5 Gallon"}),
        brand("BrightSmile Oral Care", "Brightway Industries", "BrightSmile", "Oral Care", "Personal Care",
              "Toothpaste", {"BrightSmile White", "BrightSmile Kids"},
              {"Toothpaste 100ml", "Kids Toothbrush"}),
        brand("PixelPro Electronics", "PixelPro Corp", "PixelPro", "Consumer Electronics", "Electronics",
              "Television Sets", {"PixelPro Vision", "PixelPro Sound"}, {"55in Smart TV", "Soundbar"}),
        brand("Bébé Doux", "Laiterie Alpine S.A.", "Bébé Doux", "Baby Care", "Personal Care", "Nappies",
              {"Bébé Doux Newborn", "Bébé Doux Pants"}, {"Nappies Size 1", "Pants Size 4"}),
        brand("Golden Grain Mills", "Golden Grain Mills", "Golden Grain", "Rice & Grains", "Food", "Rice",
              {"Golden Grain Basmati", "Golden Grain Jasmine"}, {"Basmati 5kg", "Jasmine 2kg"}),
        brand("Falcon Insurance", "Falcon Insurance Group", "Falcon", "Insurance", "Finance",
              "Motor Insurance", {"Falcon Motor", "Falcon Health"}, {"Motor Cover", "Health Plan"}),
        brand("Urban Nest Properties", "Urban Nest Developments", "Urban Nest", "Real Estate", "Real Estate",
              "Residential", {"Urban Nest Towers", "Urban Nest Villas"},
              {"Marina Apartments", "Garden Villas"}),
        brand("ChocoLux Confectionery", "ChocoLux AG", "ChocoLux", "Chocolate", "Confectionery", "Bars",
              {"ChocoLux Milk", "ChocoLux Dark"}, {"Milk Bar 45g", "Dark Bar 100g"}),
        brand("Oasis Mall", "Oasis Retail Holdings", "Oasis Mall", "Shopping Malls", "Retail", "Malls",
              {"Oasis Sale", "Oasis Kids Club"}, {"Summer Sale", "Kids Weekend"}),
        brand("Café Noir Roasters", "Café Noir S.A.", "Café Noir", "Coffee", "Beverages", "Coffee",
              {"Café Noir Espresso", "Café Noir Instant"}, {"Espresso Beans 250g", "Instant Jar 200g"}),
        brand("SunnySide Juices", "Northwind Holdings", "SunnySide", "Juices", "Beverages", "Juice",
              {"SunnySide Orange", "SunnySide Mango"}, {"Orange Juice 1L", "Mango Nectar 1L"}),
        brand("Titan Tyres", "Titan Rubber Works", "Titan", "Tyres", "Automotive", "Tyres",
              {"Titan Road", "Titan Sport"}, {"Road Tyre 16in", "Sport Tyre 18in"}),
        brand("Medina Pharmacies", "Medina Health", "Medina Pharmacy", "Pharmacies", "Health",
              "Pharmacy Chains", {"Medina Care", "Medina Beauty"}, {"Vitamin Week", "Beauty Days"}),
        brand("StarNet Broadband", "Zoomline Group", "StarNet", "Internet Services", "Telecommunications",
              "Broadband", {"StarNet Fibre", "StarNet Home"}, {"Fibre 500", "Home Wi-Fi"}),
    };
}

// Television by day and in the evening (from 17:00).
std::vector<Programme> tvDayProgrammes() {
    return {{QStringLiteral("Morning Show"), QStringLiteral("Talk Show")},
            {QStringLiteral("Cartoon Time"), QStringLiteral("Kids")},
            {QStringLiteral("Cooking with Leila"), QStringLiteral("Lifestyle")},
            {QStringLiteral("Midday News"), QStringLiteral("News")}};
}

std::vector<Programme> tvEveningProgrammes() {
    return {{QStringLiteral("Evening News"), QStringLiteral("News")},
            {QStringLiteral("Desert Stories"), QStringLiteral("Drama")},
            {QStringLiteral("Match of the Week"), QStringLiteral("Sports")},
            {QStringLiteral("Friday Movie"), QStringLiteral("Movie")},
            {QStringLiteral("Quiz Night"), QStringLiteral("Game Show")},
            {QStringLiteral("Talk of the Town"), QStringLiteral("Talk Show")}};
}

std::vector<Programme> radioProgrammes() {
    return {{QStringLiteral("Morning Drive"), QStringLiteral("Music")},
            {QStringLiteral("Top 40 Countdown"), QStringLiteral("Music")},
            {QStringLiteral("News Hour"), QStringLiteral("News")},
            {QStringLiteral("Call-in Hour"), QStringLiteral("Talk")}};
}

const QStringList& themes() {
    static const QStringList t = {QStringLiteral("summer refresh"),  QStringLiteral("new look"),
                                  QStringLiteral("price offer"),     QStringLiteral("back to school"),
                                  QStringLiteral("festive season"),  QStringLiteral("launch"),
                                  QStringLiteral("loyalty rewards"), QStringLiteral("family pack")};
    return t;
}

// Weights falling with the rank, as advertising spend does.
std::vector<int> rankWeights(std::size_t n) {
    std::vector<int> w;
    for (std::size_t i = 0; i < n; ++i)
        w.push_back(int(12000 / (i + 2)));
    return w;
}

QString timeText(int seconds) {
    return vb::Format(QTime(0, 0).addSecs(seconds), QStringLiteral("hh:mm:ss"));
}

// ---- tables ----

} // namespace

void WriteLayout(const QString& path, const std::vector<LayoutRow>& rows, const Options& options) {
    dbase::CreateOptions create;
    create.lastUpdate = options.lastUpdate;
    auto table =
        DbfTable::create(path, dbase::TableKind::FoxPro2Memo,
                         {field("FNAME", FieldType::Character, 10), field("FDESC", FieldType::Character, 40),
                          field("FTYPE", FieldType::Character, 1), field("FLEN", FieldType::Numeric, 3),
                          field("FDEC", FieldType::Numeric, 2), field("LAYOUT", FieldType::Character, 1),
                          field("LEVEL", FieldType::Numeric, 2), field("SHOWTOTAL", FieldType::Logical),
                          field("DISPLAYED", FieldType::Logical), field("DIVISOR", FieldType::Numeric, 3),
                          field("TITLE", FieldType::Memo)},
                         create);
    for (const LayoutRow& r : rows)
        table->appendRecord({QString::fromLatin1(r.fname), QString::fromLatin1(r.fdesc),
                             QString::fromLatin1(r.ftype), r.flen, r.fdec, QString::fromLatin1(r.layout),
                             r.level, r.showTotal, r.displayed, r.divisor, QString::fromLatin1(r.title)});
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        vb::Raise(vb::err::PathFileAccessError, QStringLiteral("Cannot write %1").arg(path),
                  QStringLiteral("samplegen"));
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        vb::Raise(vb::err::PathNotFound, QStringLiteral("Cannot create the folder %1").arg(folder),
                  QStringLiteral("samplegen"));
}

} // namespace

Options SampleOptions() {
    return Options{};
}

void WriteAdsFolder(const QString& folder, const Options& options) {
    makeFolder(folder);
    makeFolder(folder + QStringLiteral("/clips"));
    const std::vector<Medium> allMedia = media();
    const std::vector<Brand> allBrands = brands();
    const std::vector<Programme> tvDay = tvDayProgrammes(), tvEvening = tvEveningProgrammes();
    const std::vector<Programme> radio = radioProgrammes();
    const QStringList pressSections = {QStringLiteral("Front Page"), QStringLiteral("Business"),
                                       QStringLiteral("Sports"), QStringLiteral("Lifestyle"),
                                       QStringLiteral("Classifieds")};
    const QStringList sites = {QStringLiteral("Airport Road"), QStringLiteral("Corniche"),
                               QStringLiteral("City Centre"), QStringLiteral("Ring Road")};
    const QStringList cinemaSlots = {QStringLiteral("Pre-show"), QStringLiteral("Trailer Slot")};
    const QStringList languages = {QStringLiteral("English"), QStringLiteral("Arabic"),
                                   QStringLiteral("French")};
    std::vector<int> mediaWeights;
    for (const Medium& m : allMedia)
        mediaWeights.push_back(m.weight);
    const std::vector<int> brandWeights = rankWeights(allBrands.size());

    dbase::CreateOptions create;
    create.lastUpdate = options.lastUpdate;
    auto table = DbfTable::create(
        folder + QStringLiteral("/ADS.DBF"), dbase::TableKind::VisualFoxPro,
        {field("MEDIA", FieldType::Character, 12),     field("CHANNEL", FieldType::Character, 30),
         field("CATEGORY", FieldType::Character, 25),  field("ADVERTISER", FieldType::Character, 30),
         field("BRAND", FieldType::Character, 25),     field("YEAR", FieldType::Numeric, 4),
         field("MONTH", FieldType::Numeric, 2),        field("WEEKDAY", FieldType::Numeric, 1),
         field("DURATION", FieldType::Numeric, 4),     field("SPOTS", FieldType::Numeric, 4),
         field("SPEND", FieldType::Numeric, 12, 2),    field("CLIPDET", FieldType::Character, 20),
         field("MEDIANAME", FieldType::Character, 30), field("MANUFACT", FieldType::Character, 30),
         field("SUBBRAND", FieldType::Character, 25),  field("PRODUCT", FieldType::Character, 30),
         field("GROUP", FieldType::Character, 20),     field("DATE", FieldType::Date),
         field("TIME", FieldType::Character, 8),       field("SIZE_DURN", FieldType::Character, 10),
         field("LANGUAGE", FieldType::Character, 10),  field("PAGE_BREAK", FieldType::Character, 5),
         field("AMT_USD", FieldType::Numeric, 12, 2),  field("SPACE", FieldType::Numeric, 8, 2),
         field("COLOR", FieldType::Character, 6),      field("MEDIALEVEL", FieldType::Character, 12),
         field("POSITION", FieldType::Character, 3),   field("TOTAL_ADS", FieldType::Character, 3),
         field("AD_TYPE", FieldType::Character, 12),   field("AD_DESC", FieldType::Character, 50),
         field("MAIN_TYPO", FieldType::Character, 12), field("PROG_NAME", FieldType::Character, 30),
         field("SECTOR", FieldType::Character, 25)},
        create);

    Rng rng(options.seed);
    const QDate first(2021, 1, 1);
    const int days = int(first.daysTo(QDate(2023, 12, 31))) + 1;
    int clipsWritten = 0;
    std::vector<QVariant> v(33);
    for (std::uint32_t n = 1; n <= options.adsRecords; ++n) {
        const int mi = rng.weighted(mediaWeights);
        const Medium& m = allMedia[std::size_t(mi)];
        const Brand& b = allBrands[std::size_t(rng.weighted(brandWeights))];
        const int ci = rng.below(int(m.channels.size()));
        const QString& channel = m.channels[ci];
        const QDate date = first.addDays(rng.below(days));
        const bool broadcast = m.level == QLatin1String("Television") || m.level == QLatin1String("Radio");
        const bool press = m.level == QLatin1String("Press");
        const bool outdoor = m.level == QLatin1String("Outdoor");
        const bool cinema = m.level == QLatin1String("Cinema");

        int duration = 0;
        if (m.level == QLatin1String("Television"))
            duration = std::vector<int>{10, 15, 20, 30, 30, 30, 45, 60}[std::size_t(rng.below(8))];
        else if (m.level == QLatin1String("Radio"))
            duration = std::vector<int>{15, 20, 30, 30, 60}[std::size_t(rng.below(5))];
        else if (cinema)
            duration = std::vector<int>{30, 45, 60}[std::size_t(rng.below(3))];
        const int spots = press || outdoor ? 1 : (rng.percent(90) ? 1 : (rng.percent(80) ? 2 : 3));

        // The time of day: prime time weighs most on television.
        QString time;
        bool prime = false;
        int hour = 0;
        if (broadcast || cinema) {
            hour = rng.percent(55) ? rng.between(19, 23) : rng.between(6, 18);
            if (cinema) hour = rng.between(14, 23);
            prime = hour >= 19;
            time = timeText(hour * 3600 + rng.below(3600));
        }

        QString size, color, pageBreak, position, totalAds, adType, mainTypo, progName;
        double space = duration;
        std::int64_t spendCents = 0;
        const int discount = rng.between(0, 25); // percent off the rate card
        if (m.level == QLatin1String("Television")) {
            size = number(duration) + QLatin1Char('s');
            const int rate = 1200 + ci * 700 + rng.below(400); // per 30 seconds
            spendCents = std::int64_t(rate) * 100 * duration / 30 * (prime ? 16 : 10) / 10;
            const std::vector<Programme>& tv = hour >= 17 ? tvEvening : tvDay;
            const Programme& p = tv[std::size_t(rng.below(int(tv.size())))];
            progName = p.name;
            mainTypo = p.typology;
            adType = std::vector<QString>{QStringLiteral("Spot"), QStringLiteral("Sponsorship"),
                                          QStringLiteral("Promo"),
                                          QString()}[std::size_t(rng.weighted({70, 12, 8, 10}))];
        } else if (m.level == QLatin1String("Radio")) {
            size = number(duration) + QLatin1Char('s');
            const int rate = 150 + ci * 90 + rng.below(80);
            spendCents = std::int64_t(rate) * 100 * duration / 30;
            const Programme& p = radio[std::size_t(rng.below(int(radio.size())))];
            progName = p.name;
            mainTypo = p.typology;
            adType = rng.percent(85)
                         ? (rng.percent(88) ? QStringLiteral("Spot") : QStringLiteral("Sponsorship"))
                         : QString();
        } else if (press) {
            const bool magazine = m.media == QLatin1String("Magazines");
            if (magazine) {
                const bool full = rng.percent(50);
                size = full ? QStringLiteral("Full Page") : QStringLiteral("Half Page");
                space = full ? 100 : 50;
                spendCents = std::int64_t(3000 + rng.below(6000)) * 100 * (full ? 2 : 1);
            } else {
                const int cm = rng.between(8, 40), cols = rng.between(1, 8);
                size = number(cm) + QLatin1Char('x') + number(cols);
                space = cm * cols;
                spendCents = std::int64_t(20 + ci * 8 + rng.below(12)) * 100 * cm * cols;
            }
            color = magazine || rng.percent(70) ? QStringLiteral("Colour") : QStringLiteral("B/W");
            pageBreak = number(rng.between(1, magazine ? 120 : 48));
            progName = magazine ? QStringLiteral("Feature Pages")
                                : pressSections[rng.below(int(pressSections.size()))];
            adType = std::vector<QString>{QStringLiteral("Display"), QStringLiteral("Advertorial"),
                                          QStringLiteral("Classified"),
                                          QString()}[std::size_t(rng.weighted({70, 12, 8, 10}))];
        } else if (outdoor) {
            const bool mega = rng.percent(30);
            size = mega ? QStringLiteral("12x4m") : QStringLiteral("6x3m");
            space = mega ? 48 : 18;
            color = QStringLiteral("Colour");
            spendCents = std::int64_t(4000 + rng.below(11000)) * 100;
            progName = sites[rng.below(int(sites.size()))];
            adType = rng.percent(90) ? (mega ? QStringLiteral("Mega Poster") : QStringLiteral("Billboard"))
                                     : QString();
        } else {
            size = number(duration) + QLatin1Char('s');
            spendCents = std::int64_t(300 + rng.below(600)) * 100 * duration / 30;
            progName = cinemaSlots[rng.below(int(cinemaSlots.size()))];
            mainTypo = QStringLiteral("Film");
            adType = rng.percent(85) ? QStringLiteral("Screen Ad") : QString();
        }
        if (!press) {
            const int total = rng.between(3, 12);
            position = number(rng.between(1, total));
            totalAds = number(total);
            pageBreak = number(outdoor || cinema ? 1 : rng.between(1, 6));
        }
        spendCents = spendCents * spots * (100 - discount) / 100;
        const std::int64_t usdCents = (spendCents * 100 + 187) / 375; // at 3.75 to the dollar

        QString clip;
        if (press || outdoor || (m.level == QLatin1String("Television") && rng.percent(20))) {
            clip = QStringLiteral("clips/") + number(n, "000000") + QStringLiteral(".jpg");
            if (clipsWritten < options.clipFiles)
                writeFile(folder + QLatin1Char('/') + clip, ClipImage(clipsWritten++));
        }
        const int sub = rng.below(int(b.subbrands.size()));
        const QString& product = b.products[rng.below(int(b.products.size()))];
        const QString language = languages[rng.weighted({55, 32, 13})];

        v[0] = m.media;
        v[1] = channel;
        v[2] = b.category;
        v[3] = b.advertiser;
        v[4] = b.brand;
        v[5] = date.year();
        v[6] = date.month();
        v[7] = vb::Weekday(date);
        v[8] = duration;
        v[9] = spots;
        v[10] = double(spendCents) / 100;
        v[11] = clip;
        v[12] = channel;
        v[13] = b.manufacturer;
        v[14] = b.subbrands[sub];
        v[15] = product;
        v[16] = b.group;
        v[17] = date;
        v[18] = time;
        v[19] = size;
        v[20] = language;
        v[21] = pageBreak;
        v[22] = double(usdCents) / 100;
        v[23] = space * spots;
        v[24] = color;
        v[25] = m.level;
        v[26] = position;
        v[27] = totalAds;
        v[28] = adType;
        v[29] = b.subbrands[sub] + QLatin1Char(' ') + themes()[rng.below(int(themes().size()))];
        v[30] = mainTypo;
        v[31] = progName;
        v[32] = b.sector;
        table->appendRecord(v);
    }
    table.reset();

    // The cross-tab: media and brand down, year across, four page fields, spots,
    // spend with its share, and spend per spot worked out from the two as a ratio,
    // so that its totals are the spend of the total over its spots. The title
    // goes with the row that comes first by caption (Advertiser), kept first here too.
    WriteLayout(folder + QStringLiteral("/Media_Spend.STR"),
                {
                    {"ADVERTISER", "Advertiser", "C", 30, 0, "P", 2, false, false, 0,
                     "Advertising Spend by Media and Brand"},
                    {"MEDIA", "Media", "C", 12, 0, "R", 1, true, false, 0, ""},
                    {"BRAND", "Brand", "C", 25, 0, "R", 2, false, false, 0, ""},
                    {"YEAR", "Year", "N", 4, 0, "C", 1, true, false, 0, ""},
                    {"CATEGORY", "Category", "C", 25, 0, "P", 1, false, false, 0, ""},
                    {"CHANNEL", "Channel", "C", 30, 0, "P", 3, false, false, 0, ""},
                    {"MONTH", "Month", "N", 2, 0, "P", 4, false, false, 0, ""},
                    {"SPOTS", "Spots", "N", 8, 0, "", 1, false, false, 0, ""},
                    {"SPEND", "Spend", "N", 14, 2, "", 2, true, false, 0, ""},
                    {"CPS", "Spend per Spot", "N", 10, 2, "", 3, false, false, 0, "Type=P\r\nSPEND/SPOTS*1"},
                    {"DURATION", "Duration", "N", 4, 0, "", 0, false, false, 0, ""},
                },
                options);

    // The detail list: grouped by media level and channel, columns in DIVISOR
    // order, the clip path kept but not shown.
    WriteLayout(
        folder + QStringLiteral("/Ad_Details.DTR"),
        {
            {"AD_DESC", "Ad Description", "C", 50, 0, "", 0, false, true, 7, "Advertising Detail List"},
            {"MEDIALEVEL", "Media Level", "C", 12, 0, "", 1, false, true, 1, ""},
            {"CHANNEL", "Channel", "C", 30, 0, "", 2, false, true, 2, ""},
            {"DATE", "Date", "D", 8, 0, "", 0, false, true, 3, ""},
            {"TIME", "Time", "C", 8, 0, "", 0, false, true, 4, ""},
            {"BRAND", "Brand", "C", 25, 0, "", 0, false, true, 5, ""},
            {"ADVERTISER", "Advertiser", "C", 30, 0, "", 0, false, true, 6, ""},
            {"AD_TYPE", "Ad Type", "C", 12, 0, "", 0, false, true, 8, ""},
            {"DURATION", "Duration", "N", 4, 0, "", 0, false, true, 9, ""},
            {"SPEND", "Spend", "N", 12, 2, "", 0, false, true, 10, ""},
            {"PRODUCT", "Product", "C", 30, 0, "", 0, false, false, 0, ""},
            {"CLIPDET", "Clip", "C", 20, 0, "", 0, false, false, 0, ""},
        },
        options);
}

void WriteProgLogFolder(const QString& folder, const Options& options) {
    makeFolder(folder);
    dbase::CreateOptions create;
    create.lastUpdate = options.lastUpdate;
    auto table = DbfTable::create(
        folder + QStringLiteral("/PROGLOG.DBF"), dbase::TableKind::FoxPro2Memo,
        {field("DATE", FieldType::Date), field("MEDIA_NAME", FieldType::Character, 30),
         field("TIMEST", FieldType::Character, 8), field("PROG_NAME", FieldType::Character, 30),
         field("TYPOLOGY", FieldType::Character, 15), field("TIMESTART", FieldType::Character, 8),
         field("TIMEEND", FieldType::Character, 8), field("TIME_DURN", FieldType::Character, 8),
         field("BREAK", FieldType::Character, 15), field("PRODUCT", FieldType::Character, 30),
         field("BRAND", FieldType::Character, 25), field("ADDESC", FieldType::Character, 50),
         field("TIMEBRK", FieldType::Character, 8), field("ADTP", FieldType::Character, 10),
         field("LANG", FieldType::Character, 10), field("REEL_DURN", FieldType::Numeric, 5),
         field("PRICEDOLL", FieldType::Numeric, 10, 2)},
        create);

    Rng rng(options.seed ^ 0x5EEDull);
    const std::vector<Brand> allBrands = brands();
    const std::vector<int> brandWeights = rankWeights(allBrands.size());
    const std::vector<Programme> programmes = tvEveningProgrammes();
    const QStringList stations = {QStringLiteral("Channel One"), QStringLiteral("Metro TV"),
                                  QStringLiteral("Télé Soleil")};
    const QStringList stationLanguage = {QStringLiteral("English"), QStringLiteral("Arabic"),
                                         QStringLiteral("French")};
    std::uint32_t written = 0;
    std::vector<QVariant> v(17);
    for (QDate date(2023, 3, 1); written < options.progLogRecords; date = date.addDays(1)) {
        for (int s = 0; s < stations.size() && written < options.progLogRecords; ++s) {
            // The evening schedule, 18:00 to midnight, in programmes of 30 to 90 minutes.
            for (int start = 18 * 3600; start < 24 * 3600 && written < options.progLogRecords;) {
                const Programme& p = programmes[std::size_t(rng.below(int(programmes.size())))];
                const int length = std::min(
                    std::vector<int>{1800, 1800, 3600, 5400}[std::size_t(rng.below(4))], 24 * 3600 - start);
                const int end = start + length;
                const int breaks = length / 1800 + 1;
                for (int k = 0; k < breaks && written < options.progLogRecords; ++k) {
                    const QString breakName = k == 0
                                                  ? QStringLiteral("Opening Break")
                                                  : (k == breaks - 1 ? QStringLiteral("Closing Break")
                                                                     : QStringLiteral("Break ") + number(k));
                    const int breakStart = std::min(start + k * length / breaks + 60, end - 300);
                    int at = breakStart;
                    const int ads = rng.between(3, 7);
                    for (int a = 0; a < ads && written < options.progLogRecords; ++a) {
                        const int kind = rng.weighted({80, 10, 10}); // spot, promo, sponsor
                        const Brand& b = allBrands[std::size_t(rng.weighted(brandWeights))];
                        const int reel =
                            std::vector<int>{10, 15, 20, 30, 30, 45, 60}[std::size_t(rng.below(7))];
                        const bool promo = kind == 1;
                        const std::int64_t cents = promo ? 0
                                                         : std::int64_t(900 + s * 450 + rng.below(300)) *
                                                               100 * reel / 30 * 100 / 375;
                        v[0] = date;
                        v[1] = stations[s];
                        v[2] = timeText(at);
                        v[3] = p.name;
                        v[4] = p.typology;
                        v[5] = timeText(start);
                        v[6] = timeText(end % (24 * 3600));
                        v[7] = timeText(length);
                        v[8] = breakName;
                        // one draw per statement: the order of operands is not fixed
                        const int productIndex = rng.below(2);
                        const int subIndex = rng.below(2);
                        const QString& theme = themes()[rng.below(int(themes().size()))];
                        v[9] = promo ? QStringLiteral("Station Promotion") : b.products[productIndex];
                        v[10] = promo ? stations[s] : b.brand;
                        v[11] = promo ? QStringLiteral("Tonight on ") + stations[s]
                                      : b.subbrands[subIndex] + QLatin1Char(' ') + theme;
                        v[12] = timeText(breakStart);
                        v[13] = std::vector<QString>{QStringLiteral("Spot"), QStringLiteral("Promo"),
                                                     QStringLiteral("Sponsor")}[std::size_t(kind)];
                        v[14] = rng.percent(80) ? stationLanguage[s] : stationLanguage[(s + 1) % 3];
                        v[15] = reel;
                        v[16] = double(cents) / 100;
                        table->appendRecord(v);
                        ++written;
                        at += reel;
                    }
                }
                start = end;
            }
        }
    }
    table.reset();

    // A cross-tab of the log, so that the report opens from the open dialog and
    // the toolbar's programme log runs on it: stations with their programmes
    // down, the kind of advertising across, seconds and dollars. The title goes
    // with the row that comes first by caption.
    WriteLayout(
        folder + QStringLiteral("/Programme_Log.STR"),
        {
            {"ADTP", "Ad Type", "C", 10, 0, "C", 1, true, false, 0, "Advertising by Station and Programme"},
            {"MEDIA_NAME", "Station", "C", 30, 0, "R", 1, true, false, 0, ""},
            {"PROG_NAME", "Programme", "C", 30, 0, "R", 2, false, false, 0, ""},
            {"REEL_DURN", "Seconds", "N", 5, 0, "", 1, false, false, 0, ""},
            {"PRICEDOLL", "USD", "N", 10, 2, "", 2, true, false, 0, ""},
        },
        options);
}

void WriteReportFolders(const QString& folder, const Options& options) {
    WriteAdsFolder(folder + QStringLiteral("/ads"), options);
    WriteProgLogFolder(folder + QStringLiteral("/proglog"), options);
}

} // namespace samplegen

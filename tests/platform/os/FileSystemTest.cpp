// Case-insensitive path lookup, the one the whole program uses: the exact
// name first, else the first match in case-insensitive name order, each part
// of the path on its own.

#include "platform/os/FileSystem.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class ResolvePathNoCase : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        for (const char* dir : {"Data", "data2", "Data/Sub Dir"})
            QDir().mkpath(file(QString::fromUtf8(dir)));
        for (const char* name :
             {"Data/ADS.DBF", "Data/ads.dbf", "Data/Ads.Dbf", "Data/Sub Dir/Brands.DBF", "data2/x.str"})
            QFile(file(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    }
};

TEST_F(ResolvePathNoCase, ExactFirstThenTheFirstInCaseInsensitiveOrder) {
    const QString root = path();
    const struct {
        QString asked;
        QString found; // below the test's folder; "" for none
    } cases[] = {
        {"/Data/ads.dbf", "/Data/ads.dbf"}, // exact, though others match without case
        {"/Data/ADS.dbf", "/Data/ADS.DBF"}, // "ADS.DBF" < "Ads.Dbf" < "ads.dbf" among equals
        {"/DATA/sub dir/brands.dbf", "/Data/Sub Dir/Brands.DBF"},      // every part on its own
        {"\\DATA\\\\sub dir\\BRANDS.dbf", "/Data/Sub Dir/Brands.DBF"}, // backslashes and doubled separators
        {"/DATA2/X.STR", "/data2/x.str"},
        {"/Data/none.dbf", ""},
        {"/Nothing/ads.dbf", ""},
    };
    for (const auto& c : cases) {
        const QString asked =
            c.asked.startsWith(QLatin1Char('\\')) ? QDir::toNativeSeparators(root) + c.asked : root + c.asked;
        EXPECT_EQ(os::ResolvePathNoCase(asked), c.found.isEmpty() ? QString() : root + c.found)
            << c.asked.toStdString();
    }
}

TEST_F(ResolvePathNoCase, RelativePathsStayRelative) {
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path()));
    EXPECT_EQ(os::ResolvePathNoCase(QStringLiteral("data/SUB DIR/brands.dbf")),
              QStringLiteral("Data/Sub Dir/Brands.DBF"));
    EXPECT_EQ(os::ResolvePathNoCase(QStringLiteral("data/missing")), QString());
    QDir::setCurrent(old);
}

} // namespace

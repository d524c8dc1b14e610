// Fetching from the web server: only a 2xx answer with its whole body lands
// on the target, through a temporary file beside it; every fault answer of the
// loopback server fails cleanly and leaves the old target as it was.

#include "sync/WebFetch.h"
#include "tests/support/TestPaths.h"
#include "tests/sync/LoopbackServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using brevio::Fetched;
using brevio::WebFetch;
using synctest::Fault;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Fetching : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        QDir().mkpath(file(QStringLiteral("root/files")));
        QDir().mkpath(file(QStringLiteral("out")));
        QFile f(file(QStringLiteral("root/files/record.csv")));
        f.open(QIODevice::WriteOnly);
        body = QByteArray(200000, 'r');
        f.write(body);
        f.close();
        server = std::make_unique<synctest::LoopbackServer>(file(QStringLiteral("root")));
        ASSERT_NE(server->start(), 0);
        target = file(QStringLiteral("out/MyData.csv"));
        QFile old(target);
        old.open(QIODevice::WriteOnly);
        old.write("the old file");
        brevio::FetchLimits limits;
        limits.stallSeconds = 1;
        limits.connectSeconds = 2;
        web.setLimits(limits);
    }
    QStringList leftovers() const {
        return QDir(file(QStringLiteral("out"))).entryList({QStringLiteral("PN_*")}, QDir::Files);
    }
    QByteArray body;
    std::unique_ptr<synctest::LoopbackServer> server;
    QString target;
    WebFetch web;
};

TEST_F(Fetching, AWholeAnswerReplacesTheTarget) {
    QString problem;
    EXPECT_EQ(web.fetch(server->base() + QStringLiteral("/files/record.csv"), target, true, &problem),
              Fetched::Written)
        << qPrintable(problem);
    EXPECT_EQ(readAll(target), body);
    EXPECT_TRUE(leftovers().isEmpty());
    // a redirect to another http address is followed
    QFile::remove(target);
    EXPECT_EQ(web.fetch(server->base() + QStringLiteral("/moved/files/record.csv"), target, true),
              Fetched::Written);
    EXPECT_EQ(readAll(target), body);
    EXPECT_EQ(server->requests().last(), QStringLiteral("GET /files/record.csv HTTP/1.1"));
}

TEST_F(Fetching, EveryFaultFailsAndLeavesTheOldTarget) {
    struct Case {
        const char* what;
        QString address;
    };
    const QString base = server->base();
    const Case cases[] = {
        {"404", base + QStringLiteral("/404/files/record.csv")},
        {"no such file", base + QStringLiteral("/files/none.csv")},
        {"500 with an HTML page", base + QStringLiteral("/500/files/record.csv")},
        {"a reset in the middle of the body", base + QStringLiteral("/reset/files/record.csv")},
        {"a stall past the timeout", base + QStringLiteral("/stall/files/record.csv")},
        {"a redirect to file://", base + QStringLiteral("/file-redirect/files/record.csv")},
        {"a file address", QStringLiteral("file:///etc/hostname")},
        {"a plain path", QStringLiteral("/etc/hostname")},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/record.csv")},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        QString problem;
        EXPECT_EQ(web.fetch(c.address, target, true, &problem), Fetched::Failed) << c.what;
        EXPECT_FALSE(problem.isEmpty()) << c.what;
        EXPECT_LT(timer.elapsed(), 15000) << c.what;
        EXPECT_EQ(readAll(target), QByteArray("the old file")) << c.what;
        EXPECT_TRUE(leftovers().isEmpty()) << c.what;
    }
}

TEST_F(Fetching, AnAnswerPastTheCapIsRefused) {
    brevio::FetchLimits small = web.limits();
    small.maxBytes = 1000;
    web.setLimits(small);
    EXPECT_EQ(web.fetch(server->base() + QStringLiteral("/files/record.csv"), target, true), Fetched::Failed);
    EXPECT_EQ(readAll(target), QByteArray("the old file"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(Fetching, AnEmptyAnswerWritesOnlyWhenAskedTo) {
    EXPECT_EQ(web.fetch(server->base() + QStringLiteral("/empty/x.jpg"), target, false), Fetched::Empty);
    EXPECT_EQ(readAll(target), QByteArray("the old file"));
    EXPECT_EQ(web.fetch(server->base() + QStringLiteral("/empty/x.csv"), target, true), Fetched::Written);
    EXPECT_EQ(readAll(target), QByteArray());
}

TEST_F(Fetching, AServerThatIsDownFails) {
    const QString address = server->base() + QStringLiteral("/files/record.csv");
    server->stop();
    EXPECT_EQ(web.fetch(address, target, true), Fetched::Failed);
    EXPECT_EQ(readAll(target), QByteArray("the old file"));
}

TEST_F(Fetching, CredentialsOfAnAddressNeverShowInProblems) {
    QString problem;
    const QString address =
        QStringLiteral("http://someone:s3cret@127.0.0.1:%1/404/files/record.csv").arg(server->port());
    EXPECT_EQ(web.fetch(address, target, true, &problem), Fetched::Failed);
    EXPECT_EQ(problem.indexOf(QStringLiteral("s3cret")), -1) << qPrintable(problem);
    EXPECT_NE(problem.indexOf(QStringLiteral("127.0.0.1")), -1) << qPrintable(problem);
}

} // namespace

#pragma once
// Where the tests find things: the repository, the third-party fixtures, and
// the Python interpreter that has the independent dBase and workbook readers.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// The repository root (for samples/ and scripts).
QString sourceDir();
// The third-party fixture folder: $TALLYON_FIXTURES, else the TALLYON_FIXTURES
// the build was configured with (by default ../shared/fixtures beside the repository).
QString fixturesDir();
// Full path of a fixture file or folder, or "" when it is missing.
QString fixturePath(const QString& relative);
// /usr/bin/python3: the system interpreter, which has python3-dbf, dbfread, openpyxl.
QString systemPython();

// Runs a program, returns its standard output; fails the test (and returns "")
// when it cannot start or exits non-zero. Standard error goes into the failure text.
QString runProgram(const QString& program, const QStringList& args, int timeoutMs = 120000);
// Runs a Python script given as text with /usr/bin/python3.
QString runPython(const QString& script, const QStringList& args = {}, int timeoutMs = 120000);

// A fresh temporary folder per test, removed afterwards. path() ends without a separator.
class TempDirTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// While it lives, the calling thread's file accesses are checked against the
// files' modes as anybody's are: a test run as root gives up (for this thread)
// the powers to read, write and change files past their modes, and gets them
// back at the end. Nothing changes for other users.
class ModesApply {
public:
    ModesApply();
    ~ModesApply();
    ModesApply(const ModesApply&) = delete;
    ModesApply& operator=(const ModesApply&) = delete;

private:
    unsigned m_effective[2] = {0, 0};
    bool m_dropped = false;
};

} // namespace testsupport

// Sets `var` to the fixture's path, or skips the test when the fixture folder is missing.
#define TALLYON_FIXTURE_OR_SKIP(var, relative)                                                               \
    const QString var = ::testsupport::fixturePath(relative);                                                \
    if (var.isEmpty()) GTEST_SKIP() << "fixture not found: " << qPrintable(QString(relative))

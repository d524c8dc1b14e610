#pragma once
// A fresh program per in-process engine test (testsupport::ProgramTest).
// Open() opens a report as the command line does.

#include "tests/engine/EngineFixtures.h"
#include "tests/support/ProgramTest.h"

namespace enginetest {

class EngineTest : public testsupport::ProgramTest {
protected:
    // OpenCorvex with the argument as the command line gives it; then the report is built.
    bool OpenAndBuild(const QString& argument);
    // Opens only; the test sets filters or state before it builds.
    bool Open(const QString& argument);
    // The report grid as the probe prints it, without its first line: per row its
    // kind (H, T, S, D), outline level and cell texts from column 1, tab-joined.
    QStringList GridLines() const;
};

} // namespace enginetest

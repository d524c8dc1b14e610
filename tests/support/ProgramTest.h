#pragma once
// A fresh program per test: ResetProgram before and after, TMPDIR and
// TALLYON_HOME pointing into the test's folder (so that working copies,
// settings and layouts stay there), the messages recorded, the shared objects
// created. The engine and frame tests derive from it.

#include "tests/support/MessageRecorder.h"
#include "tests/support/TestPaths.h"

#include <memory>
#include <optional>

namespace testsupport {

class ProgramTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A folder below the test's folder (created).
    QString folder(const QString& name) const;
    QString home() const { return folder(QStringLiteral("home")); }
    QString temp() const { return folder(QStringLiteral("tmp")); }

    std::unique_ptr<MessageRecorder> recorder;

private:
    std::optional<QByteArray> m_oldTmp, m_oldHome;
};

} // namespace testsupport

#include "tests/support/ProgramTest.h"

#include "frame/Startup.h"
#include "platform/vb/MsgBox.h"
#include "report/PublicModule.h"

#include <QDir>

namespace testsupport {

namespace {

std::optional<QByteArray> environment(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

void ProgramTest::SetUp() {
    m_oldTmp = environment("TMPDIR");
    m_oldHome = environment("TALLYON_HOME");
    qputenv("TMPDIR", temp().toUtf8());
    qputenv("TALLYON_HOME", home().toUtf8());
    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    ResetProgram();
    recorder = std::make_unique<MessageRecorder>();
    CreateSharedObjects();
}

void ProgramTest::TearDown() {
    recorder.reset();
    ResetProgram();
    restore("TMPDIR", m_oldTmp);
    restore("TALLYON_HOME", m_oldHome);
}

QString ProgramTest::folder(const QString& name) const {
    const QString path = file(name);
    QDir().mkpath(path);
    return path;
}

} // namespace testsupport

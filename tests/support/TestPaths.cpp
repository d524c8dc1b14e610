#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

QString sourceDir() {
    QString env = qEnvironmentVariable("TALLYON_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(TALLYON_SOURCE_DIR) : env;
}

QString fixturesDir() {
    QString env = qEnvironmentVariable("TALLYON_FIXTURES");
    return QDir::cleanPath(env.isEmpty() ? QStringLiteral(TALLYON_FIXTURES) : env);
}

QString fixturePath(const QString& relative) {
    QString path = QDir(fixturesDir()).filePath(relative);
    return QFileInfo::exists(path) ? path : QString();
}

QString systemPython() {
    return QStringLiteral("/usr/bin/python3");
}

QString runProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << qPrintable(program);
        return {};
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        ADD_FAILURE() << qPrintable(program) << " did not finish";
        return {};
    }
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " " << qPrintable(args.join(' ')) << " failed:\n"
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return out;
}

QString runPython(const QString& script, const QStringList& args, int timeoutMs) {
    return runProgram(systemPython(), QStringList{"-c", script} + args, timeoutMs);
}

namespace {
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}
} // namespace

ModesApply::ModesApply() {
    __user_cap_data_struct data[2] = {};
    if (::geteuid() != 0 || !capabilities(data, false)) return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    m_dropped = capabilities(data, true);
}

ModesApply::~ModesApply() {
    if (!m_dropped) return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false)) return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(data, true);
}

} // namespace testsupport

#include "tests/engine/EngineTest.h"

#include "frame/Forms.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "report/PublicModule.h"

#include <QDir>

namespace enginetest {

void EngineTest::SetUp() {
    m_oldTmp = qgetenv("TMPDIR");
    m_oldHome = qgetenv("TALLYON_HOME");
    qputenv("TMPDIR", Folder(QStringLiteral("tmp")).toUtf8());
    qputenv("TALLYON_HOME", Folder(QStringLiteral("home")).toUtf8());
    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    ResetPublicModule();
    frmMain::ResetDefault();
    MDIForm1::ResetDefault();
    Forms::Clear();
    ResetProgramEnded();
    recorder = std::make_unique<testsupport::MessageRecorder>();
    CreateSharedObjects();
}

void EngineTest::TearDown() {
    recorder.reset();
    ResetPublicModule();
    frmMain::ResetDefault();
    MDIForm1::ResetDefault();
    Forms::Clear();
    ResetProgramEnded();
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("TMPDIR", m_oldTmp);
    restore("TALLYON_HOME", m_oldHome);
}

QString EngineTest::Folder(const QString& name) const {
    const QString path = file(name);
    QDir().mkpath(path);
    return path;
}

bool EngineTest::Open(const QString& argument) {
    frmMain& report = frmMain::Default();
    report.CommandLine = argument;
    QString text = argument;
    try {
        return report.OpenCorvex(text);
    } catch (const ProgramEnded&) {
        return false;
    }
}

bool EngineTest::OpenAndBuild(const QString& argument) {
    if (!Open(argument)) return false;
    frmMain::Default().BuildReport();
    return true;
}

QStringList EngineTest::GridLines() const {
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    QStringList lines;
    for (int r = 0; r < g.Rows(); ++r) {
        QString kind = QStringLiteral("D");
        if (r < g.FixedRows())
            kind = QStringLiteral("H");
        else if (g.IsSubtotal(r))
            kind = g.RowOutlineLevel(r) == -1 ? QStringLiteral("T") : QStringLiteral("S");
        QStringList fields{kind, QString::number(g.RowOutlineLevel(r))};
        for (int c = 1; c < g.Cols(); ++c)
            fields << g.TextMatrix(r, c);
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}

} // namespace enginetest

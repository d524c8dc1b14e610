#include "tools/probe/ProbeExports.h"

#include "frame/MDIForm1.h"
#include "platform/vb/MsgBox.h"
#include "report/WindowHost.h"

#include <QElapsedTimer>
#include <cstdio>

namespace probe {

namespace {

class ExportHost : public NullWindowHost {
public:
    QString file;
    std::optional<QString> ShowSave(const FileDialogRequest& request) override {
        Q_UNUSED(request);
        return file;
    }
};

class ExportSink : public vb::StderrMessageSink {
public:
    QString sheetName;
    bool asked = false;

    int messageBox(const vb::MessageRequest& request) override {
        const int answer = StderrMessageSink::messageBox(request);
        const int buttons = vb::ButtonsOf(request.style);
        return buttons == vb::vbYesNo || buttons == vb::vbYesNoCancel ? int(vb::vbYes) : answer;
    }
    std::optional<QString> inputBox(const vb::InputRequest& request) override {
        const std::optional<QString> proposal = StderrMessageSink::inputBox(request);
        if (asked) return std::nullopt;
        asked = true;
        return sheetName.isEmpty() ? proposal : sheetName;
    }
};

} // namespace

bool TakeExportOptions(QStringList& args, Exports& exports) {
    const std::pair<const char*, QString*> options[] = {
        {"--txt", &exports.textFile}, {"--xlsx", &exports.workbookFile}, {"--sheet", &exports.sheetName}};
    for (const auto& [name, value] : options) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0) continue;
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "tallyon-probe: %s needs a value\n", name);
            return false;
        }
        *value = args[at + 1];
        args.remove(at, 2);
    }
    return true;
}

void RunExports(const Exports& exports, bool timed) {
    ExportHost host;
    WindowHost* previousHost = SetWindowHost(&host);
    auto run = [&](const QString& file, const char* kind, const QString& key) {
        if (file.isEmpty()) return;
        ExportSink sink;
        sink.sheetName = exports.sheetName;
        vb::MessageSink* previousSink = vb::SetMessageSink(&sink);
        host.file = file;
        QElapsedTimer clock;
        clock.start();
        MDIForm1::Default().Toolbar1_ButtonClick(key);
        if (timed) std::fprintf(stderr, "TIME export %s %.1f ms\n", kind, double(clock.nsecsElapsed()) / 1e6);
        vb::SetMessageSink(previousSink);
    };
    run(exports.textFile, "text", QStringLiteral("export2"));
    run(exports.workbookFile, "xlsx", QStringLiteral("export"));
    SetWindowHost(previousHost);
}

} // namespace probe

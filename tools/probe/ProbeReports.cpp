#include "tools/probe/ProbeReports.h"

#include "frame/OpenArgument.h"
#include "frame/frmMain.h"
#include "output/frmPrint.h"
#include "platform/printer/PrintOutput.h"
#include "platform/vb/MsgBox.h"
#include "report/Forms.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"
#include "tools/probe/DocumentText.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace probe {

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1e6;
}

// Catches the preview of a fixed-format report when it is shown and prints its document.
class ReportCapture : public NullWindowHost {
public:
    QString pdfPath;
    bool timed = false;
    std::chrono::steady_clock::time_point start;
    bool built = false;

    void ShowModal(Dialog& dialog) override {
        if (auto* preview = qobject_cast<frmPrint*>(&dialog)) {
            built = true;
            const auto complete = std::chrono::steady_clock::now();
            Print(preview->VP, complete);
        }
        NullWindowHost::ShowModal(dialog);
    }

private:
    void Print(const printer::PrintDocument& doc, std::chrono::steady_clock::time_point complete) const {
        long texts = 0;
        for (int page = 1; page <= doc.PageCount(); ++page)
            for (const printer::PageItem& item : doc.GetPage(page).items)
                texts += item.kind == printer::ItemKind::Text;
        std::fprintf(stderr, "REPORT pages=%d orientation=%s texts=%ld\n", doc.PageCount(),
                     doc.GetOrientation() == printer::Orientation::Landscape ? "landscape" : "portrait",
                     texts);
        if (timed) {
            std::fprintf(stderr, "TIME report document %.1f ms\n", Milliseconds(complete - start));
            std::fprintf(stderr, "TIME report query %.1f ms\n",
                         double(report::PhaseTimes::Elapsed(QStringLiteral("report query")).count()) / 1e6);
        }
        if (!pdfPath.isEmpty()) {
            printer::WritePdf(doc, pdfPath);
            if (timed)
                std::fprintf(stderr, "TIME report pdf %.1f ms\n",
                             Milliseconds(std::chrono::steady_clock::now() - complete));
            return;
        }
        for (int page = 1; page <= doc.PageCount(); ++page)
            for (const QString& line : documenttext::PageLines(doc, page))
                std::fputs((QString::number(page) + QLatin1Char('\t') + line + QLatin1Char('\n'))
                               .toUtf8()
                               .constData(),
                           stdout);
        std::fflush(stdout);
    }
};

} // namespace

bool NamesFixedFormat(int argc, char** argv) {
    // A path with blanks comes in several arguments; its last one holds the report number.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) continue;
        const OpenArgument arg = ParseOpenArgument(QString::fromLocal8Bit(argv[i]).remove(QLatin1Char('"')));
        if (arg.kind == OpenArgument::Kind::Access && FixedFormatNumber(arg.element(2)) != 0) return true;
        if (arg.kind == OpenArgument::Kind::DataTable && FixedFormatNumber(arg.element(1)) != 0) return true;
    }
    return false;
}

int RunFixedFormat(frmMain& report, const QString& argument, const QString& pdfPath, bool timed) {
    ReportCapture capture;
    capture.pdfPath = pdfPath;
    capture.timed = timed;
    SetWindowHost(&capture);
    capture.start = std::chrono::steady_clock::now();
    try {
        QString text = argument;
        report.OpenCorvex(text);
    } catch (const ProgramEnded&) {
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
    SetWindowHost(nullptr);
    ReleaseSharedObjects();
    return capture.built ? 0 : 1;
}

} // namespace probe

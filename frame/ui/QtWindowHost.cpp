#include "frame/ui/QtWindowHost.h"

#include "charts/frmGraph.h"
#include "charts/ui/GraphWindow.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "frame/ui/Dialogs.h"
#include "frame/ui/MainWindow.h"
#include "output/ui/PreviewWindows.h"
#include "platform/winui/Twips.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace ui {

namespace {
std::map<QString, QtWindowHost::DialogFactory>& factories() {
    static std::map<QString, QtWindowHost::DialogFactory> map;
    return map;
}
} // namespace

void QtWindowHost::RegisterDialog(const QString& formName, DialogFactory factory) {
    factories()[formName] = std::move(factory);
}

QtWindowHost::QtWindowHost() {
    RegisterFrameDialogs();
}

QtWindowHost::~QtWindowHost() {
    delete m_main;
}

void QtWindowHost::ShowMainWindows() {
    if (!m_main) m_main = new MainWindow(MDIForm1::Default(), frmMain::Default());
    m_main->show();
    m_main->showReportWindow();
}

void QtWindowHost::ShowModal(Dialog& dialog) {
    auto it = factories().find(dialog.FormName());
    if (it == factories().end()) { // no Qt window for it: answered as its close box would
        dialog.Form_Activate();
        dialog.CloseBox();
        return;
    }
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = m_main;
    QPointer<QDialog> window = it->second(dialog, parent);
    m_modal.push_back(window);
    QObject::connect(&dialog, &Dialog::closed, window, [window] {
        if (window) window->done(0);
    });
    if (onDialogShown) {
        auto hook = onDialogShown;
        QTimer::singleShot(0, window, [hook, window] {
            if (window) hook(window);
        });
    }
    if (dialog.IsShown()) window->exec();
    std::erase(m_modal, window);
    delete window;
    // The program ended inside the dialog: the code that showed it goes no further.
    if (ProgramHasEnded()) throw ProgramEnded{};
}

std::optional<QString> QtWindowHost::ShowOpen(const FileDialogRequest& request) {
    if (openDialog) return openDialog(request);
    QFileDialog dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_main,
                       request.title, request.initialFolder, QtNameFilter(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // its name filters ignore case
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtWindowHost::ShowSave(const FileDialogRequest& request) {
    if (saveDialog) return saveDialog(request);
    QFileDialog dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_main,
                       request.title, request.initialFolder, QtNameFilter(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void QtWindowHost::ShowWindow(Form& window) {
    if (auto* graph = dynamic_cast<frmGraph*>(&window))
        charts::ui::ShowGraphWindow(*graph, m_main ? m_main->mdiArea() : nullptr);
}

bool QtWindowHost::ShowFont(FontDialogRequest& font) {
    if (fontDialog) return fontDialog(font);
    return ChooseFont(font, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_main);
}

void QtWindowHost::ProgramEnding() {
    for (const QPointer<QDialog>& d : m_modal)
        if (d) d->done(0);
    if (m_main) m_main->hide();
    QCoreApplication::exit(0);
}

void QtWindowHost::FocusReportGrid() {
    if (m_main) m_main->focusReportGrid();
}

QSize QtWindowHost::ScreenSizeTwips() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return WindowHost::ScreenSizeTwips();
    QSize px = screen->size();
    return {int(winui::PixelsToTwipsX(px.width())), int(winui::PixelsToTwipsY(px.height()))};
}

QString QtNameFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        qsizetype open = description.indexOf(QLatin1Char('('));
        if (open >= 0) description = description.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace ui

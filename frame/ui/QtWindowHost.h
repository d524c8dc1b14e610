#pragma once
// The window host of the program: shows the display-free windows as Qt
// windows. Each modal dialog model is shown by a QDialog made by the factory
// registered for its FormName(); a dialog's Qt window registers its factory.

#include "report/WindowHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QDialog;
class QWidget;

namespace ui {

class MainWindow;

class QtWindowHost : public QObject, public WindowHost {
    Q_OBJECT
public:
    using DialogFactory = std::function<QDialog*(Dialog& model, QWidget* parent)>;
    // The Qt dialog of a dialog model; the frame's own dialogs are registered from the start.
    static void RegisterDialog(const QString& formName, DialogFactory factory);

    QtWindowHost();
    ~QtWindowHost() override;

    MainWindow* mainWindow() const { return m_main; }

    void ShowMainWindows() override;
    void ShowModal(Dialog& dialog) override;
    std::optional<QString> ShowOpen(const FileDialogRequest& request) override;
    std::optional<QString> ShowSave(const FileDialogRequest& request) override;
    // The chart window, as an MDI child of the main window.
    void ShowWindow(Form& window) override;
    bool ShowFont(FontDialogRequest& font) override;
    void ProgramEnding() override;
    void FocusReportGrid() override;
    QSize ScreenSizeTwips() const override;

    // Tests: called with each modal dialog once it is on the screen, and in
    // place of the open, save and font dialogs.
    std::function<void(QDialog*)> onDialogShown;
    std::function<std::optional<QString>(const FileDialogRequest&)> openDialog;
    std::function<std::optional<QString>(const FileDialogRequest&)> saveDialog;
    std::function<bool(FontDialogRequest&)> fontDialog;

private:
    MainWindow* m_main = nullptr;
    std::vector<QPointer<QDialog>> m_modal;
};

// The Qt name filter of a common dialog filter ("Layout Files (*.dtr;*.str)|*.dtr;*.str").
QString QtNameFilter(const QString& filter);

} // namespace ui

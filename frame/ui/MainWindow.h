#pragma once
// The main window MDIForm1 on the screen: the toolbar that carries every
// command, the client area with the report window and the other child
// windows, and the bottom panel with the progress bar and the status bar.

#include <QMainWindow>
#include <map>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QToolBar;
class MDIForm1;
class frmMain;

namespace ui {

class ReportWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MDIForm1& model, frmMain& report);
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    QToolBar* toolbar() const { return m_toolbar; }
    // The action of a toolbar button by key (separators included; "" is position 12).
    QAction* buttonAction(const QString& key) const;
    QAction* separatorAction(int position) const;
    QAction* menuAction(const QString& key) const; // fmt1, fmt2
    QProgressBar* progressBar() const { return m_progress; }
    ReportWindow* reportWindow() const { return m_report; }

    void showReportWindow();
    void focusReportGrid();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void syncToolbar();
    void syncProgress();
    void syncClientSize();

    MDIForm1& m_model;
    frmMain& m_reportModel;
    QMdiArea* m_mdi;
    QToolBar* m_toolbar;
    QActionGroup* m_group;
    std::map<int, QAction*> m_actions; // by position from 1
    std::map<QString, QAction*> m_menuActions;
    QProgressBar* m_progress;
    QLabel* m_panels[2];
    ReportWindow* m_report = nullptr;
    QMdiSubWindow* m_reportSub = nullptr;
};

} // namespace ui

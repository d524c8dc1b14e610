#pragma once
// BrevioU: the window "Synchronise Data from Web". It shows users against user
// groups, starts the synchronisation by itself after its one 4-second tick and
// a further 2-second pause, shows the new-record counts as each group is done,
// the image pass's progress panel and the notices, and ends the program when
// the synchronisation is complete. The work itself is SyncWindowLogic's.

#include "sync/SyncWindowLogic.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;
class QFrame;
class QSocketNotifier;

namespace brevio {

// The window's delays; the tests shorten them.
struct WindowTiming {
    int tickMs = 4000;
    int pauseMs = 2000;
    int completedMs = 10000;
};

class BrevioU : public QDialog, public WindowHost {
    Q_OBJECT
public:
    using Timing = WindowTiming;

    BrevioU(SyncContext& context, QWidget* parent = nullptr, Timing timing = Timing());
    ~BrevioU() override;

    // Loads, shows the window modally and runs it; returns the program's exit code.
    int run();

    // WindowHost
    void notice(const QString& text) override;
    void status(const QString& text) override;
    void keepResponsive() override;
    std::optional<QString> chooseFolder() override;
    void refreshGrid() override;
    void completed() override;
    // the progress panel
    void showPanel(const QString& title) override;
    void setFileCaption(const QString& text) override;
    void setSummary(const QString& text) override;
    void setTotal(int total) override;
    void moveTo(int count) override;
    void complete() override;
    void hidePanel() override;

    // For the tests: the grid, the status text and the panel as shown.
    QTableWidget* grid() const { return m_grid; }
    QString statusText() const;
    bool panelShown() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Init();
    void tick();
    void layoutControls();
    void finish(int code);

    SyncContext& m_context;
    SyncWindowLogic m_logic;
    Timing m_timing;
    QTableWidget* m_grid = nullptr;
    QWidget* m_statBar = nullptr;
    QLabel* m_status = nullptr;
    QFrame* m_panel = nullptr;
    QLabel* m_panelTitle = nullptr;
    QLabel* m_panelFile = nullptr;
    QLabel* m_panelSummary = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_timer = nullptr;
    QSocketNotifier* m_stopSignal = nullptr;
    QElapsedTimer m_sinceEvents;
    bool m_syncing = false;
    int m_exitCode = 0;
};

} // namespace brevio

#include "frame/ui/MainWindow.h"

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "frame/ui/Icons.h"
#include "frame/ui/ReportWindow.h"
#include "platform/winui/Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace ui {

MainWindow::MainWindow(MDIForm1& model, frmMain& report)
    : QMainWindow(nullptr), m_model(model), m_reportModel(report) {
    setWindowTitle(model.Caption());
    setWindowIcon(ImageListIcon(QStringLiteral("ZentioLogo")));
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    m_mdi->installEventFilter(this); // the client area's own size, once the layout has placed it
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(false);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    buildToolbar();

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setTextVisible(false);
    statusBar()->addWidget(m_progress, 1);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        statusBar()->addPermanentWidget(m_panels[i]);
    }
    resize(winui::TwipsToPixelsX(model.Width), winui::TwipsToPixelsY(model.Height));
    // A report grid wants room: open over most of a screen larger than the design size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        const QSize wanted(room.width() * 9 / 10, room.height() * 9 / 10);
        if (wanted.width() > width() && wanted.height() > height()) {
            resize(wanted);
            move(room.center() - QPoint(wanted.width() / 2, wanted.height() / 2));
        }
    }

    connect(&model, &MDIForm1::captionChanged, this, [this] { setWindowTitle(m_model.Caption()); });
    connect(&model.Toolbar1, &Toolbar::changed, this, [this] { syncToolbar(); });
    connect(&model.ProgressBar1, &ProgressBar::changed, this, [this] { syncProgress(); });
    connect(&model.StatusBar1, &StatusBar::changed, this, [this] {
        m_panels[1]->setMinimumWidth(winui::TwipsToPixelsX(m_model.StatusBar1.PanelWidths[1]));
    });
    syncToolbar();
    syncProgress();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolbar() {
    Toolbar& tb = m_model.Toolbar1;
    for (int pos = 1; pos <= tb.Count(); ++pos) {
        const ToolbarButton& b = tb.Button(pos);
        QAction* action = nullptr;
        if (b.Kind == ToolbarButton::Style::Separator) {
            action = m_toolbar->addSeparator();
        } else {
            action = new QAction(ImageListIcon(b.Image), b.ToolTipText, this);
            action->setToolTip(b.ToolTipText);
            action->setObjectName(b.Key);
            const QString key = b.Key;
            if (b.Kind == ToolbarButton::Style::ButtonGroup) {
                action->setCheckable(true);
                m_group->addAction(action);
            }
            connect(action, &QAction::triggered, this, [this, key] {
                RunEvent([&] { m_model.ClickButton(key); });
                syncToolbar();
            });
            if (b.Kind == ToolbarButton::Style::DropDown) {
                auto* menu = new QMenu(this);
                for (int i = 0; i < b.MenuKeys.size(); ++i) {
                    QAction* entry = menu->addAction(b.MenuTexts.value(i));
                    entry->setObjectName(b.MenuKeys[i]);
                    const QString menuKey = b.MenuKeys[i];
                    connect(entry, &QAction::triggered, this, [this, menuKey] {
                        RunEvent([&] { m_model.Toolbar1_ButtonMenuClick(menuKey); });
                    });
                    m_menuActions[menuKey] = entry;
                }
                action->setMenu(menu);
            }
            m_toolbar->addAction(action);
            if (b.Kind == ToolbarButton::Style::DropDown)
                if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)))
                    button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        m_actions[pos] = action;
    }
}

void MainWindow::syncToolbar() {
    Toolbar& tb = m_model.Toolbar1;
    for (int pos = 1; pos <= tb.Count(); ++pos) {
        const ToolbarButton& b = tb.Button(pos);
        QAction* action = m_actions[pos];
        action->setVisible(b.Visible);
        action->setEnabled(b.Enabled);
        if (action->isCheckable() && action->isChecked() != b.Value) action->setChecked(b.Value);
    }
}

void MainWindow::syncProgress() {
    const ProgressBar& p = m_model.ProgressBar1;
    m_progress->setRange(p.Min(), p.Max());
    m_progress->setValue(p.Value());
}

QAction* MainWindow::buttonAction(const QString& key) const {
    int pos = m_model.Toolbar1.PositionOf(key);
    return pos > 0 ? m_actions.at(pos) : nullptr;
}

QAction* MainWindow::separatorAction(int position) const {
    auto it = m_actions.find(position);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* MainWindow::menuAction(const QString& key) const {
    auto it = m_menuActions.find(key);
    return it == m_menuActions.end() ? nullptr : it->second;
}

void MainWindow::showReportWindow() {
    if (m_report) return;
    m_report = new ReportWindow(m_reportModel);
    m_reportSub = m_mdi->addSubWindow(m_report, Qt::FramelessWindowHint);
    m_report->setSubWindow(m_reportSub);
    m_report->sync();
    m_reportSub->show();
}

void MainWindow::focusReportGrid() {
    if (m_report && m_report->gridView()) m_report->gridView()->setFocus();
}

void MainWindow::syncClientSize() {
    m_model.Width = int(winui::PixelsToTwipsX(width()));
    m_model.Height = int(winui::PixelsToTwipsY(height()));
    const QSize client = m_mdi->viewport()->size();
    m_model.ScaleWidth = int(winui::PixelsToTwipsX(client.width()));
    m_model.ScaleHeight = int(winui::PixelsToTwipsY(client.height()));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    syncClientSize();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mdi && event->type() == QEvent::Resize) {
        // Once the area has placed its viewport: the report window fills the client
        // area; the grid's columns keep their widths.
        QTimer::singleShot(0, this, [this] {
            syncClientSize();
            RunEvent([this] { m_reportModel.FitWindowToMainWindow(); });
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        syncClientSize();
        RunEvent([this] { m_model.MDIForm_Activate(); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ProgramHasEnded()) {
        event->accept();
        return;
    }
    RunEvent([this] { m_model.Unload(); });
    event->accept();
}

} // namespace ui

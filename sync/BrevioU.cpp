/*
 * Runs one synchronisation inside a modal dialog and turns its result into an exit code. run loads
 * the data, fills the grid and enters exec; the first show starts a timer, whose tick calls
 * syncdata on the window's own thread. The work reports back through the WindowHost methods, which
 * update widgets and let events through now and then, so a close or stop request can arrive in the
 * middle of it. m_syncing tells those handlers to ask for a stop and leave the ending to tick,
 * which calls finish.
 */
#include "sync/BrevioU.h"

#include "sync/StartUp.h"

#include "platform/vb/VbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace brevio {
namespace {

// A cell's colours by its value: 0 white, 1 pink (its text pink too, so a 1
// shows as a pink cell without visible text), any other value green with black text.
QColor cellBackground(qint64 value) {
    return value == 0 ? QColor(255, 255, 255) : value == 1 ? QColor(255, 204, 204) : QColor(140, 255, 198);
}
QColor cellText(qint64 value) {
    return value == 0 ? QColor(255, 255, 255) : value == 1 ? QColor(255, 204, 204) : QColor(0, 0, 0);
}

// Waits in a nested event loop, so the window still repaints and takes input; handlers can
// therefore run before this returns.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// m_logic receives this window before the widget pointers are set, so its constructor must not
// call back into the window.
BrevioU::BrevioU(SyncContext& context, QWidget* parent, Timing timing)
    : QDialog(parent), m_context(context), m_logic(context, *this), m_timing(timing) {
    setObjectName(QStringLiteral("BrevioU"));
    setWindowTitle(QStringLiteral("Synchronise Data from Web"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(true);
    m_context.host = this;

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->verticalHeader()->hide(); // no record marks
    m_grid->setShowGrid(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->horizontalHeader()->setFixedHeight(20);

    m_statBar = new QWidget(this);
    m_statBar->setObjectName(QStringLiteral("StatBar"));
    auto* statusLayout = new QHBoxLayout(m_statBar);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLayout->addWidget(new QLabel(QStringLiteral("Status:"), m_statBar));
    m_status = new QLabel(m_statBar);
    statusLayout->addWidget(m_status, 1);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("ImagePanel"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setAutoFillBackground(true);
    // layoutControls relies on this width: its 176 is half of 352.
    m_panel->setFixedSize(352, 96);
    auto* panelLayout = new QVBoxLayout(m_panel);
    m_panelTitle = new QLabel(m_panel);
    m_panelFile = new QLabel(m_panel);
    m_panelSummary = new QLabel(m_panel);
    m_bar = new QProgressBar(m_panel);
    for (QWidget* w : {static_cast<QWidget*>(m_panelTitle), static_cast<QWidget*>(m_panelFile),
                       static_cast<QWidget*>(m_panelSummary), static_cast<QWidget*>(m_bar)})
        panelLayout->addWidget(w);
    m_panel->hide();

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Notice"));
    m_notice->setFrameShape(QFrame::Box);
    m_notice->setAutoFillBackground(true);
    m_notice->setMargin(6);
    m_notice->hide();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(m_timing.tickMs);
    connect(m_timer, &QTimer::timeout, this, &BrevioU::tick);

    // A negative descriptor means there is no stop signal to watch, and m_stopSignal stays null.
    if (StopSignalDescriptor() >= 0) {
        m_stopSignal = new QSocketNotifier(StopSignalDescriptor(), QSocketNotifier::Read, this);
        connect(m_stopSignal, &QSocketNotifier::activated, this, [this] {
            RequestStop();
            // During a synchronisation the request is enough: tick sees it once syncdata returns
            // and finishes there.
            if (!m_syncing) finish(0);
        });
    }
    // keepResponsive reads this clock, so it must be running before the first status text.
    m_sinceEvents.start();
}

// Clears the pointer only if it is still this window's, so a host set later by someone else
// survives.
BrevioU::~BrevioU() {
    if (m_context.host == this) m_context.host = nullptr;
}

int BrevioU::run() {
    try {
        // Load comes before Init, which takes the grid's rows and columns from the loaded view.
        // Either failure returns its handler's code without showing the window.
        if (!m_logic.Load()) return UseFilesFailed(m_context, m_logic.dataSet().failure());
        Init();
    } catch (const vb::VbError& e) {
        return Track_Error(m_context, e.Number, e.Description);
    }
    // the maximized size already, for a display without a window manager to maximize it
    if (const QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    exec();
    return m_exitCode;
}

void BrevioU::Init() {
    const UView& view = m_logic.view();
    // One column more than the view has, for the user name: grid column k shows view column k - 1.
    m_grid->setColumnCount(int(view.columns.size()) + 1);
    QStringList headers{QStringLiteral("User Name")};
    for (const UView::Column& c : view.columns)
        headers << c.header;
    m_grid->setHorizontalHeaderLabels(headers);
    QFont verdana(QStringLiteral("Verdana"), 8);
    for (int k = 1; k <= int(view.columns.size()); ++k) {
        QTableWidgetItem* header = m_grid->horizontalHeaderItem(k);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setBackground(QColor(192, 192, 192));
        header->setFont(verdana);
        m_grid->setColumnWidth(k, 51);
    }
    m_grid->setColumnWidth(0, 240);
    m_grid->setRowCount(int(view.rows.size()));
    for (int r = 0; r < int(view.rows.size()); ++r) {
        auto* name = new QTableWidgetItem(view.rows[std::size_t(r)].fullname.trimmed());
        m_grid->setItem(r, 0, name);
        for (int k = 1; k <= int(view.columns.size()); ++k) {
            // Cells get their items once, here; refreshGrid later changes only text and colours
            // and skips a cell without an item. The grid owns them.
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::NoItemFlags); // read-only, not enabled
            m_grid->setItem(r, k, item);
        }
    }
    refreshGrid();
}

// The delay counts from the window being shown. The checks keep a further show event from
// restarting a running timer or arming one during the synchronisation.
void BrevioU::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_timer->isActive() && !m_syncing) m_timer->start();
}

void BrevioU::tick() {
    // The timer repeats by default and would fire again inside the nested event loops below,
    // starting a second synchronisation within the first.
    m_timer->stop(); // the one tick
    status(m_context.config.has(QStringLiteral("SYNC_FROM"))
               ? m_context.config.value(QStringLiteral("SYNC_FROM")) +
                     QStringLiteral(" - Connecting to Server........")
               : QStringLiteral(" - Connecting to Server........"));
    // Set before the pause, whose event loop can deliver a close or stop: either must wait for
    // syncdata instead of closing the tables under it.
    m_syncing = true;
    pause(m_timing.pauseMs);
    // -1 means no exit code yet, so the window stays open; 0 and above end it.
    int code = -1;
    try {
        switch (m_logic.syncdata()) {
        case SyncWindowLogic::Outcome::Completed:
        case SyncWindowLogic::Outcome::Stopped:
            code = 0;
            break;
        case SyncWindowLogic::Outcome::LogNotWritten:
            code = 2;
            break;
        case SyncWindowLogic::Outcome::Cancelled:
            break; // the window stays open and idle
        }
    } catch (const vb::VbError& e) {
        code = Track_Error(m_context, e.Number, e.Description);
    }
    m_syncing = false;
    // A stop request also ends a cancelled run: code -1 with a stop becomes finish(0), while
    // LogNotWritten gives finish(2) and a rejected dialog.
    if (code >= 0 || StopRequested()) finish(code < 0 ? 0 : code);
}

// Stores the code before done ends exec, because run returns m_exitCode and not the dialog's
// result.
void BrevioU::finish(int code) {
    m_exitCode = code;
    m_context.tables.closeAll();
    done(code == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void BrevioU::closeEvent(QCloseEvent* event) {
    // Clean_Up: the current record is finished first
    RequestStop();
    // The window stays open until syncdata returns; tick then finds the stop request and calls
    // finish.
    if (m_syncing) {
        event->ignore();
        return;
    }
    // An idle window closes without finish, so run returns the initial exit code 0.
    m_context.tables.closeAll();
    QDialog::closeEvent(event);
}

void BrevioU::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

// Places the children by hand. In a 1000 x 700 window the grid is 999 x 677, the status bar starts
// at y 678 and ends at the bottom edge, and the panel goes to (324, 314), its middle 12 pixels
// below the window's.
void BrevioU::layoutControls() {
    const int w = width(), h = height();
    m_grid->setGeometry(0, 0, std::max(0, w - 1), std::max(0, h - 23));
    m_statBar->setGeometry(0, m_grid->height() + 1, w + 5, 22);
    m_panel->move(w / 2 - 176, h / 2 - 36);
    m_notice->adjustSize();
    m_notice->move(std::max(0, w - m_notice->width() - 12), 12);
}

// An empty text hides the notice. Otherwise the layout runs after setText, since the right-aligned
// position depends on the new text's width.
void BrevioU::notice(const QString& text) {
    if (text.isEmpty()) {
        m_notice->hide();
        return;
    }
    m_notice->setText(text);
    layoutControls();
    m_notice->show();
    m_notice->raise();
}

void BrevioU::status(const QString& text) {
    m_status->setText(text);
    keepResponsive();
}

QString BrevioU::statusText() const {
    return m_status->text();
}

// False too while the window itself is hidden, since isVisible looks at the parents as well.
bool BrevioU::panelShown() const {
    return m_panel->isVisible();
}

// Handles events at most about every 30 ms, so frequent progress calls don't slow the work. A text
// set in between is painted on a later pass.
void BrevioU::keepResponsive() {
    if (m_sinceEvents.elapsed() < 30) return;
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
}

std::optional<QString> BrevioU::chooseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select the folder of the record files"));
    // A cancelled dialog gives an empty string, passed on as no choice.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

void BrevioU::refreshGrid() {
    const UView& view = m_logic.view();
    for (int r = 0; r < int(view.rows.size()) && r < m_grid->rowCount(); ++r) {
        for (int k = 0; k < int(view.columns.size()); ++k) {
            const qint64 value = view.rows[std::size_t(r)].cells[std::size_t(k)];
            QTableWidgetItem* item = m_grid->item(r, k + 1);
            if (!item) continue;
            // A 5 shows as black text on green, a 0 as an empty white cell; negative values get no
            // text.
            item->setText(value > 0 ? QString::number(value) : QString());
            item->setBackground(cellBackground(value));
            item->setForeground(cellText(value));
        }
    }
    m_sinceEvents.invalidate();
    // Bypasses the 30 ms limit so new counts are painted at once, then the interval starts afresh.
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

// Holds the caller for completedMs, so the notice is seen before tick can end the dialog.
void BrevioU::completed() {
    notice(QStringLiteral("Synchronisation completed"));
    pause(m_timing.completedMs);
    notice(QString());
}

void BrevioU::showPanel(const QString& title) {
    m_panelTitle->setText(title);
    m_panel->show();
    m_panel->raise();
    keepResponsive();
}

void BrevioU::setFileCaption(const QString& text) {
    m_panelFile->setText(text);
    keepResponsive();
}

void BrevioU::setSummary(const QString& text) {
    m_panelSummary->setText(text);
}

void BrevioU::setTotal(int total) {
    // At least 1, because a range of 0 to 0 turns the bar into a busy indicator.
    m_bar->setRange(0, std::max(1, total));
    m_bar->setValue(0);
}

void BrevioU::moveTo(int count) {
    m_bar->setValue(count);
    keepResponsive();
}

void BrevioU::complete() {
    // The image pass reports each position before counting it, so with 3 images moveTo gets 0, 1
    // and 2; this fills the last step.
    m_bar->setValue(m_bar->maximum());
}

void BrevioU::hidePanel() {
    m_panel->hide();
}

} // namespace brevio

/*
 * Sets up the main window with a fixed minimum size and white background, and places it at start
 * by the size of the primary screen.
 */
#include "sync/MainFrame.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace brevio {

MainFrame::MainFrame(const QString& caption) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(caption);
    setMinimumSize(800, 510);
    resize(800, 510);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void MainFrame::showAtStart() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A screen of 800 by 600 is exactly 480000 pixels and so takes the corner position.
        if (qint64(area.width()) * area.height() > 480000)
            move(area.center() - rect().center());
        else
            move(-4, -4);
        // the maximized size already, for a display without a window manager to maximize it
        setGeometry(screen->availableGeometry());
    }
    showMaximized();
}

void MainFrame::setStayOnTop(bool onTop) {
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides a visible Qt widget, so it must be shown again.
    if (isVisible()) show();
}

} // namespace brevio

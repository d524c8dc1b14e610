#include "charts/QtHoverTimer.h"

namespace charts {

QtHoverTimer::QtHoverTimer() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (Tick) Tick();
    });
}

void QtHoverTimer::Start(int intervalMs) {
    m_timer.start(intervalMs);
}

void QtHoverTimer::Stop() {
    m_timer.stop();
}

} // namespace charts

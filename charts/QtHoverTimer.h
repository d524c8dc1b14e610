#pragma once
// The hover timer of the chart window on a QTimer of the event loop.

#include "charts/ChartRenderer.h"

#include <QTimer>

namespace charts {

class QtHoverTimer : public HoverTimer {
public:
    QtHoverTimer();
    void Start(int intervalMs) override;
    void Stop() override;
    bool IsRunning() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace charts

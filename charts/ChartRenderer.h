#pragma once
// What the chart window's logic asks of a chart on the screen, and of the
// hover timer. The Qt window installs a renderer over each chart control; the
// tests install recording ones. Items and points count from 0 here.

#include "platform/chart/ChartData.h"

#include <QImage>
#include <QString>
#include <functional>

namespace charts {

class ChartRenderer {
public:
    virtual ~ChartRenderer() = default;
    // Replaces everything the chart shows; kind, depth and value labels as `data` says.
    virtual void SetChart(const chart::ChartData& data) = 0;
    // Each keeps the chart's data.
    virtual void SetKind(chart::ChartKind kind) = 0;
    virtual void SetDepth(bool on) = 0;
    virtual void SetValueLabels(bool on) = 0;
    // Redrawing waits while batch mode is on.
    virtual void SetBatch(bool on) = 0;
    // The hover label: `text` at item (series, point); HideHoverLabel keeps its text.
    virtual void ShowHoverLabel(int series, int point, const QString& text) = 0;
    virtual void HideHoverLabel() = 0;
    // The chart as the screen shows it.
    virtual QImage Grab() = 0;
    // Writes Grab() as a JPEG file at its highest quality; raises vb::VbError when it cannot.
    virtual void ExportJpeg(const QString& fileName) = 0;
};

// A repeating timer; Tick runs on every interval until Stop.
class HoverTimer {
public:
    virtual ~HoverTimer() = default;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    std::function<void()> Tick;
};

// Batch mode for as long as it lives, on every exit path.
class RendererBatch {
public:
    explicit RendererBatch(ChartRenderer* renderer) : m_renderer(renderer) {
        if (m_renderer) m_renderer->SetBatch(true);
    }
    ~RendererBatch() {
        if (m_renderer) m_renderer->SetBatch(false);
    }
    RendererBatch(const RendererBatch&) = delete;
    RendererBatch& operator=(const RendererBatch&) = delete;

private:
    ChartRenderer* m_renderer;
};

} // namespace charts

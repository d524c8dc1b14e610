#pragma once
// The chart window frmGraph on the screen: its toolbar across the top and its
// 2D and 3D chart controls below it, of which the one of the window's type
// shows. The window installs a renderer over each control in the model and
// forwards the toolbar's clicks and the charts' mouse reports; the model's
// unload closes it, and closing it unloads the model.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class frmGraph;

namespace chart {
class Chart2D;
class Chart3D;
} // namespace chart

namespace charts {
class ChartRenderer;
}

namespace charts::ui {

class GraphWindow : public QWidget {
    Q_OBJECT
public:
    explicit GraphWindow(frmGraph& model, QWidget* parent = nullptr);
    ~GraphWindow() override;

    QToolBar* toolbar() const { return m_toolbar; }
    QAction* buttonAction(const QString& key) const;
    // The chart control of the window's type; the other is nullptr.
    chart::Chart2D* chart2D() const { return m_chart2D; }
    chart::Chart3D* chart3D() const { return m_chart3D; }
    frmGraph* model() const;

    // The MDI child that holds the window (none for a window of its own).
    void setSubWindow(QMdiSubWindow* sub);
    // Applies the model's caption, position, size, toolbar and visible chart.
    void sync();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void syncToolbar();
    void connectCharts();
    template <class Forward> void connect2D(Forward forward);
    template <class Forward> void connect3D(Forward forward);
    // The model unloaded: the window lets go of it and closes.
    void detach();

    QPointer<frmGraph> m_model;
    QToolBar* m_toolbar = nullptr;
    std::map<QString, QAction*> m_actions;
    chart::Chart2D* m_chart2D = nullptr;
    chart::Chart3D* m_chart3D = nullptr;
    std::unique_ptr<charts::ChartRenderer> m_renderer2D;
    std::unique_ptr<charts::ChartRenderer> m_renderer3D;
    QMdiSubWindow* m_sub = nullptr;
    bool m_syncing = false;
};

// Shows the model's window: in `area` as an MDI child in front (a window of
// its own without one), or brings the window already shown to the front.
GraphWindow* ShowGraphWindow(frmGraph& model, QMdiArea* area);

// The toolbar's pictures by button key.
QIcon GraphButtonIcon(const QString& key);

} // namespace charts::ui

#include "designer/ui/DesignerWindows.h"

#include "designer/frmDesign.h"
#include "designer/frmFilter.h"
#include "platform/flexgrid/FlexGridView.h"
#include "platform/winui/Twips.h"
#include "report/Forms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}
} // namespace

// ---------------------------------------------------------------- Report Layout

DesignWindow::DesignWindow(frmDesign& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    m_tabs = new QTabWidget(this);
    auto* dimensions = new QWidget;
    auto* dimensionRow = new QHBoxLayout(dimensions);
    for (size_t i = 0; i < m_dimensions.size(); ++i) {
        m_dimensions[i] = new flexgrid::FlexGridView(&model.fg[i].Grid(), dimensions);
        dimensionRow->addWidget(m_dimensions[i]);
    }
    auto* measures = new QWidget;
    auto* measureRow = new QHBoxLayout(measures);
    for (size_t i = 0; i < m_measures.size(); ++i) {
        m_measures[i] = new flexgrid::FlexGridView(&model.fgVars[i].Grid(), measures);
        measureRow->addWidget(m_measures[i]);
    }
    m_tabs->addTab(dimensions, model.C1Tab1.value(0));
    m_tabs->addTab(measures, model.C1Tab1.value(1));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttonRow({m_ok, m_apply, m_cancel}));
    resize(760, 420);

    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdOk_Click(); }); });
    connect(m_apply, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdApply_Click(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdCancel_Click(); }); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (!m_refreshing) m_model.CurrentPage = page;
    });
    connect(&m_model, &Dialog::changed, this, [this] { refresh(); });
    connect(&m_model, &frmDesign::popupRequested, this,
            [this](designer::ListGrid* list, double x, double y) { showPopup(list, x, y); });
    refresh();
}

void DesignWindow::refresh() {
    m_refreshing = true;
    for (int page = 0; page < m_tabs->count(); ++page)
        m_tabs->setTabText(page, m_model.C1Tab1.value(page));
    m_tabs->setTabEnabled(0, m_model.DimensionPageEnabled);
    m_tabs->setCurrentIndex(m_model.CurrentPage);
    m_apply->setEnabled(m_model.cmdApplyEnabled);
    m_refreshing = false;
}

flexgrid::FlexGridView* DesignWindow::viewOf(const designer::ListGrid* list) const {
    for (size_t i = 0; i < m_dimensions.size(); ++i)
        if (list == &m_model.fg[i]) return m_dimensions[i];
    for (size_t i = 0; i < m_measures.size(); ++i)
        if (list == &m_model.fgVars[i]) return m_measures[i];
    return nullptr;
}

void DesignWindow::showPopup(designer::ListGrid* list, double x, double y) {
    flexgrid::FlexGridView* view = viewOf(list);
    if (!view) return;
    const QPoint at =
        view->viewport()->mapToGlobal(QPoint(winui::TwipsToPixelsX(x), winui::TwipsToPixelsY(y)));
    QMenu menu(this);
    QAction* filter = menu.addAction(m_model.mnuFilterCaption);
    bool chosen = false;
    connect(filter, &QAction::triggered, &menu, [&] {
        chosen = true;
        menu.close();
    });
    if (popupShown) {
        auto hook = popupShown;
        QTimer::singleShot(0, &menu, [hook, &menu] { hook(&menu); });
    }
    menu.exec(at);
    if (chosen) RunEvent([this] { m_model.mnuFilter_Click(); });
}

void DesignWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Activate(); });
    refresh();
}

void DesignWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

void DesignWindow::reject() {
    RunEvent([this] { m_model.cmdCancel_Click(); });
}

// ---------------------------------------------------------------- Filter for ...

FilterWindow::FilterWindow(frmFilter& model, QWidget* parent) : QDialog(parent), m_model(model) {
    auto* lists = new QHBoxLayout;
    for (size_t i = 0; i < m_lists.size(); ++i) {
        m_lists[i] = new flexgrid::FlexGridView(&model.fgFilter[i].Grid(), this);
        lists->addWidget(m_lists[i]);
    }
    m_showOthers = new QCheckBox(QStringLiteral("Show Others"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* bottom = buttonRow({m_ok, m_cancel});
    bottom->insertWidget(0, m_showOthers);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    resize(480, 380);

    connect(m_showOthers, &QCheckBox::clicked, this, [this](bool ticked) {
        if (!m_refreshing) RunEvent([&] { m_model.SetShowOthers(ticked); });
        refresh(); // the rule may have cleared it again
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdOk_Click(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdCancel_Click(); }); });
    connect(&m_model, &Dialog::changed, this, [this] { refresh(); });
    refresh();
}

void FilterWindow::refresh() {
    m_refreshing = true;
    setWindowTitle(m_model.Caption);
    m_showOthers->setChecked(m_model.chkShowOthers.Value);
    m_showOthers->setEnabled(m_model.chkShowOthers.Enabled);
    m_showOthers->setVisible(m_model.chkShowOthers.Visible);
    m_refreshing = false;
}

void FilterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Activate(); });
    m_lists[0]->setFocus(Qt::OtherFocusReason);
    refresh();
}

void FilterWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

void FilterWindow::reject() {
    RunEvent([this] { m_model.cmdCancel_Click(); });
}

} // namespace ui

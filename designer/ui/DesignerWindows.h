#pragma once
// The Qt windows of the layout designer and of the value filter dialog. Each
// shows its model's lists on the grid control's view and forwards the user's
// actions to the model's events; the model closes it.

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QMenu;
class QPushButton;
class QTabWidget;
class frmDesign;
class frmFilter;
namespace designer {
class ListGrid;
}
namespace flexgrid {
class FlexGridView;
}

namespace ui {

class DesignWindow : public QDialog {
    Q_OBJECT
public:
    DesignWindow(frmDesign& model, QWidget* parent);

    QTabWidget* tabs() const { return m_tabs; }
    // fg(0..2) and fgVars(0..1).
    flexgrid::FlexGridView* dimensionView(int index) const { return m_dimensions[size_t(index)]; }
    flexgrid::FlexGridView* measureView(int index) const { return m_measures[size_t(index)]; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Tests: called with the pop-up menu once it is on the screen, in place of the user.
    std::function<void(QMenu*)> popupShown;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    void showPopup(designer::ListGrid* list, double x, double y);
    flexgrid::FlexGridView* viewOf(const designer::ListGrid* list) const;

    frmDesign& m_model;
    QTabWidget* m_tabs;
    std::array<flexgrid::FlexGridView*, 3> m_dimensions{};
    std::array<flexgrid::FlexGridView*, 2> m_measures{};
    QPushButton* m_apply;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_refreshing = false;
};

class FilterWindow : public QDialog {
    Q_OBJECT
public:
    FilterWindow(frmFilter& model, QWidget* parent);

    // fgFilter(0) "Available", fgFilter(1) "Selected".
    flexgrid::FlexGridView* listView(int index) const { return m_lists[size_t(index)]; }
    QCheckBox* showOthersBox() const { return m_showOthers; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();

    frmFilter& m_model;
    std::array<flexgrid::FlexGridView*, 2> m_lists{};
    QCheckBox* m_showOthers;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_refreshing = false;
};

} // namespace ui

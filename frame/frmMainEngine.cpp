// The report window's grid engine routines, each handed to engine/, and the
// binding of the report grid's events to the window's handlers.

#include "engine/GridEngine.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/Forms.h"

void frmMain::BuildSummarySql() {
    engine::BuildSummarySql(*this);
}

void frmMain::BuildGrid() {
    engine::BuildGrid(*this);
}

void frmMain::ShowDetailReport() {
    engine::ShowDetailReport(*this);
}

void frmMain::OpenPageQuery() {
    engine::OpenPageQuery(*this);
}

void frmMain::FitDescriptorValues(const QString& chain) {
    engine::FitDescriptorValues(*this, chain);
}

QString frmMain::GetFilterValueList(std::int16_t field) {
    return engine::GetFilterValueList(*this, field);
}

void frmMain::SortChildNodes(std::int32_t& row, std::int16_t& setting) {
    engine::SortChildNodes(*this, row, setting);
}

void frmMain::VSFlexGrid1_AfterCollapse(std::int32_t row, std::int16_t state) {
    engine::AfterCollapse(*this, row, state);
}

void frmMain::VSFlexGrid1_BeforeSort(std::int32_t col, std::int16_t& order) {
    engine::BeforeSort(*this, col, order);
}

void frmMain::VSFlexGrid1_AfterSort(std::int32_t col, std::int16_t order) {
    engine::AfterSort(*this, col, order);
}

void frmMain::VSFlexGrid1_BeforeMouseDown(std::int16_t button, std::int16_t shift, float x, float y,
                                          bool& cancel) {
    engine::BeforeMouseDown(*this, button, shift, x, y, cancel);
}

void frmMain::VSFlexGrid1_KeyDown(std::int16_t& keyCode, std::int16_t& shift) {
    engine::KeyDown(*this, keyCode, shift);
}

void frmMain::BindGridEvents() {
    flexgrid::FlexGrid& grid = VSFlexGrid1;
    // A click on a column heading sorts the report by that column (BeforeSort, AfterSort).
    grid.SetExplorerBar(flexgrid::ExplorerSort);
    // A failure inside a handler is shown and leaves the grid as it is.
    grid.OnAfterCollapse = [this](int row, int state) {
        RunEvent([&] { VSFlexGrid1_AfterCollapse(row, std::int16_t(state)); });
    };
    grid.OnBeforeSort = [this](int col, int& order) {
        RunEvent([&] {
            std::int16_t value = std::int16_t(order);
            VSFlexGrid1_BeforeSort(col, value);
            order = value;
        });
    };
    grid.OnAfterSort = [this](int col, int order) {
        RunEvent([&] { VSFlexGrid1_AfterSort(col, std::int16_t(order)); });
    };
    grid.OnBeforeMouseDown = [this](int button, int shift, double x, double y, bool& cancel) {
        RunEvent([&] {
            VSFlexGrid1_BeforeMouseDown(std::int16_t(button), std::int16_t(shift), float(x), float(y),
                                        cancel);
        });
    };
    grid.OnKeyDown = [this](int& keyCode, int& shift) {
        RunEvent([&] {
            std::int16_t key = std::int16_t(keyCode);
            std::int16_t mask = std::int16_t(shift);
            VSFlexGrid1_KeyDown(key, mask);
            keyCode = key;
            shift = mask;
        });
    };
}

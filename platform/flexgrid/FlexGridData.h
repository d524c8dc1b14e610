#pragma once
// Storage of the grid model, shared by its source files (not for other layers).

#include "platform/flexgrid/FlexGrid.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace flexgrid {

// What one cell (or, as a row style, a whole subtotal row) carries beyond its
// text. Only cells with at least one setting have one.
struct FlexGrid::CellFmt {
    enum : std::uint32_t {
        HasFore = 1u << 0,
        HasBack = 1u << 1,
        HasBold = 1u << 2,
        HasItalic = 1u << 3,
        HasAlign = 1u << 4,
        HasFontName = 1u << 5,
        HasFontSize = 1u << 6,
        HasPicture = 1u << 7,
        HasPicAlign = 1u << 8,
        HasData = 1u << 9,
        FormatFlags = HasFore | HasBack | HasBold | HasItalic | HasAlign | HasFontName | HasFontSize |
                      HasPicture | HasPicAlign,
        DataFlags = HasData,
    };
    std::uint32_t flags = 0;
    bool bold = false;
    bool italic = false;
    std::int8_t alignment = AlignGeneral;
    std::int8_t picAlignment = PicAlignLeftTop;
    std::uint32_t fore = 0;
    std::uint32_t back = 0;
    float fontSize = 0;
    QString fontName;
    QImage picture;
    QVariant data;
};

struct FlexGrid::RowStore {
    struct Extra {
        QVariant rowData;
        CellFmt style; // subtotal row look, under the cells' own settings
    };
    struct SlotFmt {
        int slot;
        CellFmt fmt;
    };

    std::vector<QString> texts; // by column slot; may be shorter than the slot count
    std::vector<SlotFmt> fmts;  // sorted by slot
    std::unique_ptr<Extra> extra;
    int height = -1;
    std::int16_t level = 0;
    std::uint8_t collapse = OutlineExpanded;
    bool subtotal = false;
    bool manualHidden = false;
    bool outlineHidden = false;
    bool merge = false;
    bool selected = false;

    const QString& text(int slot) const;
    bool hidden() const { return manualHidden || outlineHidden; }
    Extra& ensureExtra() {
        if (!extra) extra = std::make_unique<Extra>();
        return *extra;
    }
    std::unique_ptr<RowStore> clone() const {
        auto r = std::make_unique<RowStore>();
        r->texts = texts;
        r->fmts = fmts;
        if (extra) r->extra = std::make_unique<Extra>(*extra);
        r->height = height;
        r->level = level;
        r->collapse = collapse;
        r->subtotal = subtotal;
        r->manualHidden = manualHidden;
        r->outlineHidden = outlineHidden;
        r->merge = merge;
        r->selected = selected;
        return r;
    }
};

inline const QString& FlexGrid::RowStore::text(int slot) const {
    static const QString empty;
    return std::size_t(slot) < texts.size() ? texts[std::size_t(slot)] : empty;
}

inline FlexGrid::RowStore& FlexGrid::rowData(int row) {
    return *m_rows[std::size_t(row)];
}
inline const FlexGrid::RowStore& FlexGrid::rowData(int row) const {
    return *m_rows[std::size_t(row)];
}
inline int FlexGrid::slotOf(int col) const {
    return m_cols[std::size_t(col)].slot;
}

} // namespace flexgrid

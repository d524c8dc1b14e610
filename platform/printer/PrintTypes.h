#pragma once
// Values of the print document. Positions and sizes are twips (1440 per inch)
// measured from the top-left corner of the page; colours are 24-bit
// blue-green-red values (vb::RGB).

#include <QString>
#include <cstdint>

namespace printer {

// A4 paper, 210 x 297 mm, upright.
constexpr double kA4WidthTwips = 11906;
constexpr double kA4HeightTwips = 16838;

enum class Orientation : std::uint8_t { Portrait = 0, Landscape = 1 };

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// The alignment codes of report items and table cells: 6 left, 7 centre,
// 8 right; any other code reads as left.
Align AlignFromCode(int code);

// Pen styles by their codes: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot, 5 transparent (draws nothing).
enum class PenStyle : std::uint8_t {
    Solid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
    Transparent = 5
};

// The pen style of a code; 6 (inside solid) and unknown codes draw solid.
PenStyle PenStyleFromCode(int code);

// Brush styles by their codes: 0 solid, 1 transparent (a rectangle is framed, not filled).
enum class BrushStyle : std::uint8_t { Solid = 0, Transparent = 1 };

struct FontSpec {
    QString name = QStringLiteral("Tahoma");
    double size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct Pen {
    std::uint32_t color = 0;
    double width = 0; // twips; 0 draws the thinnest line the device can show
    PenStyle style = PenStyle::Solid;

    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    std::uint32_t color = 0xFFFFFF;
    BrushStyle style = BrushStyle::Solid;
};

struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct RectTwips {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    friend bool operator==(const RectTwips&, const RectTwips&) = default;
};

struct SizeTwips {
    double width = 0;
    double height = 0;
};

} // namespace printer

#pragma once
// Text measuring of the print document. Every width and height the layout
// uses comes through one TextMetrics: QtTextMetrics in the program,
// FixedTextMetrics where a layout must not depend on the fonts of a machine.

#include "platform/printer/PrintTypes.h"

#include <QStringView>
#include <memory>
#include <vector>

class QFontMetricsF;

namespace printer {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width of one line of text (line breaks count as nothing), twips.
    virtual double TextWidth(QStringView text, const FontSpec& font) const = 0;
    // Height of one line, twips.
    virtual double LineHeight(const FontSpec& font) const = 0;
    // From the top of a line to its baseline, twips.
    virtual double Ascent(const FontSpec& font) const = 0;
};

// Every character is size x 10 twips wide, a line size x 20 twips high with
// its baseline at four fifths of it: an 8-point "Total" is 400 wide, 160 high.
class FixedTextMetrics final : public TextMetrics {
public:
    double TextWidth(QStringView text, const FontSpec& font) const override;
    double LineHeight(const FontSpec& font) const override;
    double Ascent(const FontSpec& font) const override;
};

// Qt's metrics of the installed face that stands for the font (FontMapping.h)
// at 1440 dots per inch, so that one pixel is one twip. Needs a
// QGuiApplication. Keeps the fonts it has measured; not for use from several
// threads at once.
class QtTextMetrics final : public TextMetrics {
public:
    QtTextMetrics();
    ~QtTextMetrics() override;

    double TextWidth(QStringView text, const FontSpec& font) const override;
    double LineHeight(const FontSpec& font) const override;
    double Ascent(const FontSpec& font) const override;

private:
    struct Entry;
    const Entry& EntryFor(const FontSpec& font) const;

    mutable std::vector<std::unique_ptr<Entry>> m_entries;
    mutable const Entry* m_last = nullptr;
};

// A text fits its box when it is at most this much larger (twips): sums of
// widths measured in pieces differ from the whole in the last bits.
constexpr double kFitSlack = 0.5;

// Splits text into the lines it takes in a box `width` twips wide: at every
// line break (CR LF, CR or LF), and between words where a line would grow
// wider than the box. A word wider than the box keeps a line of its own.
// Blanks where a line is broken are dropped. Empty text gives one empty line.
// The views point into text.
void WrapText(QStringView text, double width, const FontSpec& font, const TextMetrics& metrics,
              std::vector<QStringView>& lines);

// True when the text holds a line break.
bool HasLineBreak(QStringView text);

} // namespace printer

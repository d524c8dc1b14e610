#pragma once
// The report layout language of the banded reports. A section is lines
// separated by CR LF; a line is items separated by "|", each one column of a
// one-row table; an item is up to fifteen fields separated by ";" (kind, text,
// width, height, max chars, alignment, font name, font size, bold, italic,
// underline, strikethrough, format, back colour, fore colour), of which one
// trailing "*" is no part. The group headers and footers hold one section per
// level separated by "+". There is no quoting: text spliced into an item must
// go through SpliceableText. Pure text handling, no display.

#include <QString>
#include <QStringList>
#include <cstdint>

// One parsed item, a plain value.
struct FormatItem {
    QString Kind; // lower case: "lbl", "txt", "fun", "img", "lin" or anything else (an empty cell)
    QString Text;
    double Width = 0;  // twips; 0: sized by its text
    double Height = 0; // twips; 0: sized by its text
    std::int16_t MaxChars = 0;
    std::int32_t Align = 6; // 6 left, 7 centred, 8 right; "lin": 2 across, 3 down, 5 diagonal
    QString FontName;
    double FontSize = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethru = false;
    QString Format;             // a mask, or for "lin" the pen: colour,style,width
    std::int32_t BackColor = 0; // BGR; 0: the cell's default background
    std::int32_t ForeColor = 0; // BGR

    friend bool operator==(const FormatItem&, const FormatItem&) = default;
};

// The characters from `start` (1-based) up to the next ";". Raises error 5
// when no ";" follows.
QString NextField(const QString& text, int start);

// An item as a record; empty fields take the defaults (the font ones from
// the arguments, the printer's current font). A Boolean field that is neither
// "true", "false" nor a number raises error 13.
FormatItem ParseFormatItem(const QString& item, const QString& defaultFontName, double defaultFontSize);

// The item's fifteen fields, each followed by ";"; ParseFormatItem reads it
// back to the same record.
QString SerializeFormatItem(const FormatItem& item);

// The lines of a section (none for an empty section) and the items of a line.
QStringList SectionLines(const QString& section);
QStringList LineItems(const QString& line);

// The part of a "+"-separated text at a 0-based index; "" when there is none.
QString PlusPart(const QString& text, int index);

// Text that may be spliced into an item's field: the characters that would
// end a field, an item, a line or a group level (";", "|", CR, LF, "+")
// become ",", "/", blanks and "&".
QString SpliceableText(const QString& text);

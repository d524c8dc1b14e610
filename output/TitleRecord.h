#pragma once
// The two formats the report titles are kept in. An aligned title marks its
// alignment with bars, as the page header's left|centre|right parts read it:
// "text||" left, "|text|" centre, "||text" right; plain text reads as left.
// A title record is a title with its font and colour; the preview keeps two,
// the main title (its page header) and the sub title (its criteria block).

#include "platform/printer/PrintTypes.h"
#include "report/WindowHost.h"

#include <QString>
#include <cstdint>
#include <optional>

struct TitleRecord {
    QString FontName;
    float FontSize = 0; // points
    bool FontBold = false;
    bool FontItalic = false;
    bool FontStrikethru = false;
    bool FontUnderline = false;
    std::uint32_t Color = 0; // blue-green-red
    QString Tag;             // the aligned title

    friend bool operator==(const TitleRecord&, const TitleRecord&) = default;
};

// Copies all eight fields of a title record.
void CopyTitleDialog(const TitleRecord& source, TitleRecord& target);

// The alignments of the title dialog's lists, by their positions.
inline const QString kTitleAlignments[] = {QStringLiteral("Left"), QStringLiteral("Right"),
                                           QStringLiteral("Center")};

// The aligned title of a text for an alignment of the lists; std::nullopt for
// any other alignment text. The text is taken as it is (a bar in it stays).
std::optional<QString> AlignTitle(const QString& text, const QString& alignment);
// The list position (0 Left, 1 Right, 2 Center) of an aligned title's alignment.
int TitleAlignmentIndex(const QString& alignedTitle);
// An aligned title as the user reads it: every bar removed.
QString TitleText(const QString& alignedTitle);

// The record's font as the print document draws it.
printer::FontSpec TitleFont(const TitleRecord& record);
// The record's font and colour for the font dialog (flags: what it offers).
FontDialogRequest TitleFontRequest(const TitleRecord& record, int flags);
// Writes a confirmed font dialog's choice back into the record.
void ApplyFontChoice(const FontDialogRequest& choice, TitleRecord& record);

#include "output/TitleRecord.h"

#include "report/PublicModule.h"

void CopyTitleDialog(const TitleRecord& source, TitleRecord& target) {
    target = source;
}

std::optional<QString> AlignTitle(const QString& text, const QString& alignment) {
    const QString bars = QStringLiteral("||");
    if (alignment == kTitleAlignments[0]) return text + bars;
    if (alignment == kTitleAlignments[1]) return bars + text;
    if (alignment == kTitleAlignments[2]) return QLatin1Char('|') + text + QLatin1Char('|');
    return std::nullopt;
}

int TitleAlignmentIndex(const QString& alignedTitle) {
    switch (HeaderAlignment(alignedTitle)) {
    case 8:
        return 1;
    case 7:
        return 2;
    default:
        return 0;
    }
}

QString TitleText(const QString& alignedTitle) {
    QString text = alignedTitle;
    return text.remove(QLatin1Char('|'));
}

printer::FontSpec TitleFont(const TitleRecord& record) {
    printer::FontSpec font;
    font.name = record.FontName;
    font.size = record.FontSize;
    font.bold = record.FontBold;
    font.italic = record.FontItalic;
    font.underline = record.FontUnderline;
    font.strikethrough = record.FontStrikethru;
    return font;
}

FontDialogRequest TitleFontRequest(const TitleRecord& record, int flags) {
    FontDialogRequest request;
    request.name = record.FontName;
    request.size = record.FontSize;
    request.bold = record.FontBold;
    request.italic = record.FontItalic;
    request.underline = record.FontUnderline;
    request.strikethrough = record.FontStrikethru;
    request.color = record.Color;
    request.flags = flags;
    return request;
}

void ApplyFontChoice(const FontDialogRequest& choice, TitleRecord& record) {
    record.FontName = choice.name;
    record.FontSize = float(choice.size);
    record.FontBold = choice.bold;
    record.FontItalic = choice.italic;
    record.FontUnderline = choice.underline;
    record.FontStrikethru = choice.strikethrough;
    record.Color = choice.color;
}

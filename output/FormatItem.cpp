#include "output/FormatItem.h"

#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace {

constexpr int kItemFields = 15;

double NumberField(const QString& field) {
    return field.isEmpty() ? 0 : vb::Val(field);
}

bool BooleanField(const QString& field) {
    const QString text = field.trimmed();
    if (text.isEmpty()) return false;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    double number = 0;
    if (vb::TryParseNumber(text, number)) return number != 0;
    vb::Raise(vb::err::TypeMismatch);
}

QString BooleanText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString NextField(const QString& text, int start) {
    const qsizetype from = std::max(0, start - 1);
    const qsizetype end = text.indexOf(QLatin1Char(';'), from);
    if (end < 0) vb::Raise(vb::err::InvalidProcedureCall);
    return text.mid(from, end - from);
}

FormatItem ParseFormatItem(const QString& item, const QString& defaultFontName, double defaultFontSize) {
    QStringView text(item);
    if (text.endsWith(QLatin1Char('*'))) text.chop(1);
    QStringView fields[kItemFields];
    int count = 0;
    for (qsizetype from = 0; count < kItemFields;) {
        const qsizetype end = text.indexOf(QLatin1Char(';'), from);
        fields[count++] = text.mid(from, end < 0 ? -1 : end - from);
        if (end < 0) break;
        from = end + 1;
    }
    const auto field = [&](int n) { return n < count ? fields[n].toString() : QString(); };

    FormatItem parsed;
    parsed.Kind = field(0).toLower();
    parsed.Text = field(1);
    parsed.Width = NumberField(field(2));
    parsed.Height = NumberField(field(3));
    parsed.MaxChars = vb::CInt(NumberField(field(4)));
    const QString align = field(5);
    parsed.Align = align.isEmpty() ? 6 : vb::CLng(NumberField(align));
    parsed.FontName = field(6).isEmpty() ? defaultFontName : field(6);
    parsed.FontSize = field(7).isEmpty() ? defaultFontSize : NumberField(field(7));
    parsed.Bold = BooleanField(field(8));
    parsed.Italic = BooleanField(field(9));
    parsed.Underline = BooleanField(field(10));
    parsed.Strikethru = BooleanField(field(11));
    parsed.Format = field(12);
    parsed.BackColor = vb::CLng(NumberField(field(13)));
    parsed.ForeColor = vb::CLng(NumberField(field(14)));
    return parsed;
}

QString SerializeFormatItem(const FormatItem& item) {
    const QLatin1Char end(';');
    QString text;
    text += item.Kind + end + item.Text + end;
    text += vb::CStr(item.Width) + end + vb::CStr(item.Height) + end;
    text += QString::number(item.MaxChars) + end + QString::number(item.Align) + end;
    text += item.FontName + end + vb::CStr(item.FontSize) + end;
    text += BooleanText(item.Bold) + end + BooleanText(item.Italic) + end;
    text += BooleanText(item.Underline) + end + BooleanText(item.Strikethru) + end;
    text += item.Format + end;
    text += QString::number(item.BackColor) + end + QString::number(item.ForeColor) + end;
    return text;
}

QStringList SectionLines(const QString& section) {
    if (section.isEmpty()) return {};
    return section.split(QStringLiteral("\r\n"));
}

QStringList LineItems(const QString& line) {
    return line.split(QLatin1Char('|'));
}

QString PlusPart(const QString& text, int index) {
    const QStringList parts = text.split(QLatin1Char('+'));
    return index >= 0 && index < parts.size() ? parts[index] : QString();
}

QString SpliceableText(const QString& text) {
    QString safe = text;
    safe.replace(QLatin1Char(';'), QLatin1Char(','));
    safe.replace(QLatin1Char('|'), QLatin1Char('/'));
    safe.replace(QLatin1Char('+'), QLatin1Char('&'));
    safe.replace(QLatin1Char('\r'), QLatin1Char(' '));
    safe.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return safe;
}

#include "platform/printer/TextMetrics.h"

#include "platform/printer/FontMapping.h"

#include <QFontMetricsF>
#include <array>

namespace printer {

namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

bool HasLineBreak(QStringView text) {
    for (QChar c : text)
        if (IsLineBreak(c)) return true;
    return false;
}

// ---- FixedTextMetrics ------------------------------------------------------------------

double FixedTextMetrics::TextWidth(QStringView text, const FontSpec& font) const {
    qsizetype chars = 0;
    for (QChar c : text)
        if (!IsLineBreak(c)) ++chars;
    return double(chars) * font.size * 10;
}

double FixedTextMetrics::LineHeight(const FontSpec& font) const {
    return font.size * 20;
}

double FixedTextMetrics::Ascent(const FontSpec& font) const {
    return font.size * 16;
}

// ---- QtTextMetrics ---------------------------------------------------------------------

// One measured font: Qt's metrics and the advances of the Latin-1 characters,
// which make up nearly every text the program prints, so that measuring them
// needs no shaping. Kerning is off in the fonts we draw with, so the sum of
// the advances is the width Qt draws.
struct QtTextMetrics::Entry {
    explicit Entry(const FontSpec& spec) : font(spec), metrics(QtFontFor(spec)) {
        for (int c = 0; c < 256; ++c)
            latin1[c] = IsLineBreak(QChar(c)) ? 0.0 : metrics.horizontalAdvance(QChar(c));
        height = metrics.height();
        ascent = metrics.ascent();
    }

    FontSpec font;
    QFontMetricsF metrics;
    std::array<double, 256> latin1{};
    double height = 0;
    double ascent = 0;
};

QtTextMetrics::QtTextMetrics() = default;
QtTextMetrics::~QtTextMetrics() = default;

const QtTextMetrics::Entry& QtTextMetrics::EntryFor(const FontSpec& font) const {
    if (m_last && m_last->font == font) return *m_last;
    for (const auto& e : m_entries)
        if (e->font == font) return *(m_last = e.get());
    m_entries.push_back(std::make_unique<Entry>(font));
    return *(m_last = m_entries.back().get());
}

double QtTextMetrics::TextWidth(QStringView text, const FontSpec& font) const {
    const Entry& e = EntryFor(font);
    double width = 0;
    for (QChar c : text) {
        if (c.unicode() >= 256) {
            QString line = text.toString();
            line.remove(u'\r');
            line.remove(u'\n');
            return e.metrics.horizontalAdvance(line);
        }
        width += e.latin1[c.unicode()];
    }
    return width;
}

double QtTextMetrics::LineHeight(const FontSpec& font) const {
    return EntryFor(font).height;
}

double QtTextMetrics::Ascent(const FontSpec& font) const {
    return EntryFor(font).ascent;
}

// ---- Wrapping --------------------------------------------------------------------------

namespace {

void WrapParagraph(QStringView para, double width, const FontSpec& font, const TextMetrics& metrics,
                   std::vector<QStringView>& lines) {
    if (width <= 0 || metrics.TextWidth(para, font) <= width + kFitSlack) {
        lines.push_back(para);
        return;
    }
    const qsizetype n = para.size();
    qsizetype lineBegin = 0, lineEnd = 0;
    bool lineHasWord = false;
    double lineWidth = 0;
    qsizetype i = 0;
    while (i < n) {
        qsizetype wordBegin = i;
        while (wordBegin < n && IsBlank(para[wordBegin]))
            ++wordBegin;
        if (wordBegin == n) break;
        qsizetype wordEnd = wordBegin;
        while (wordEnd < n && !IsBlank(para[wordEnd]))
            ++wordEnd;
        if (!lineHasWord) {
            lineEnd = wordEnd;
            lineWidth = metrics.TextWidth(para.mid(lineBegin, lineEnd - lineBegin), font);
            lineHasWord = true;
        } else {
            const double grown = lineWidth + metrics.TextWidth(para.mid(lineEnd, wordEnd - lineEnd), font);
            if (grown <= width + kFitSlack) {
                lineEnd = wordEnd;
                lineWidth = grown;
            } else {
                lines.push_back(para.mid(lineBegin, lineEnd - lineBegin));
                lineBegin = wordBegin;
                lineEnd = wordEnd;
                lineWidth = metrics.TextWidth(para.mid(wordBegin, wordEnd - wordBegin), font);
            }
        }
        i = wordEnd;
    }
    lines.push_back(para.mid(lineBegin, lineEnd - lineBegin));
}

} // namespace

void WrapText(QStringView text, double width, const FontSpec& font, const TextMetrics& metrics,
              std::vector<QStringView>& lines) {
    lines.clear();
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !IsLineBreak(text[i])) continue;
        WrapParagraph(text.mid(begin, i - begin), width, font, metrics, lines);
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        begin = i + 1;
    }
}

} // namespace printer

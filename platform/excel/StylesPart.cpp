#include "platform/excel/StylesPart.h"

#include "platform/excel/ExcelError.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/XmlParts.h"

#include <QBuffer>
#include <functional>

namespace excel {

namespace {

// The styles of a workbook that had none: those of a new workbook.
const char kMinimalStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/>)"
    R"(<scheme val="minor"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>)"
    R"(</fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" )"
    R"(defaultPivotStyle="PivotStyleLight16"/></styleSheet>)";

// The children of the style sheet in the order the format wants them.
const QStringList kSheetOrder = {
    QStringLiteral("numFmts"),    QStringLiteral("fonts"),        QStringLiteral("fills"),
    QStringLiteral("borders"),    QStringLiteral("cellStyleXfs"), QStringLiteral("cellXfs"),
    QStringLiteral("cellStyles"), QStringLiteral("dxfs"),         QStringLiteral("tableStyles"),
    QStringLiteral("colors"),     QStringLiteral("extLst")};
// And those of a font.
const QStringList kFontOrder = {
    QStringLiteral("b"),        QStringLiteral("i"),       QStringLiteral("strike"),
    QStringLiteral("condense"), QStringLiteral("extend"),  QStringLiteral("outline"),
    QStringLiteral("shadow"),   QStringLiteral("u"),       QStringLiteral("vertAlign"),
    QStringLiteral("sz"),       QStringLiteral("color"),   QStringLiteral("name"),
    QStringLiteral("family"),   QStringLiteral("charset"), QStringLiteral("scheme")};

QString argb(std::uint32_t rgb) {
    return QStringLiteral("FF%1").arg(rgb & 0xFFFFFF, 6, 16, QChar(u'0')).toUpper();
}

} // namespace

void StylesPart::fail(const QString& what) const {
    FailDamaged(m_file, QStringLiteral("%1: %2").arg(m_part, what));
}

StylesPart::StylesPart(const QByteArray& data, const QString& file, const QString& part)
    : m_data(data), m_file(file), m_part(part) {
    if (m_data.isNull()) {
        m_data = QByteArray(kMinimalStyles);
        m_created = true;
    }
    XmlIn in(m_data, m_file, m_part);
    // Reads the element the reader is on, with everything inside.
    std::function<Element()> readElement = [&]() {
        Element e;
        auto& r = in.reader();
        e.name = r.name().toString();
        for (const QXmlStreamAttribute& a : r.attributes())
            e.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
        for (;;) {
            const auto token = in.next();
            if (token == QXmlStreamReader::StartElement) e.children.push_back(readElement());
            if (token == QXmlStreamReader::EndElement) break;
            if (token == QXmlStreamReader::EndDocument) in.fail(QStringLiteral("an element is not closed"));
        }
        return e;
    };
    int depth = 0;
    QString container;
    bool seenFonts = false, seenFills = false, seenBorders = false, seenXfs = false;
    while (in.next() != QXmlStreamReader::EndDocument) {
        auto& r = in.reader();
        if (r.isEndElement()) {
            if (--depth == 1) container.clear();
            continue;
        }
        if (!r.isStartElement()) continue;
        ++depth;
        if (depth == 1) {
            if (r.name() != u"styleSheet" || r.namespaceUri() != ns::Main)
                fail(QStringLiteral("no style sheet"));
            if (!r.prefix().isEmpty()) m_prefix = r.prefix().toString() + u':';
            continue;
        }
        if (depth == 2) {
            container = r.namespaceUri() == ns::Main ? r.name().toString() : QString();
            seenFonts |= container == u"fonts";
            seenFills |= container == u"fills";
            seenBorders |= container == u"borders";
            seenXfs |= container == u"cellXfs";
            continue;
        }
        if (depth != 3) continue;
        if (container == u"numFmts" && r.name() == u"numFmt") {
            bool ok = false;
            const int id = r.attributes().value(QLatin1String("numFmtId")).toInt(&ok);
            ++m_numFmts;
            if (ok) {
                m_numFmtIds.emplace(r.attributes().value(QLatin1String("formatCode")).toString(), id);
                m_lastNumFmtId = std::max(m_lastNumFmtId, id);
            }
        } else if (container == u"fonts" && r.name() == u"font") {
            if (m_fonts++ == 0) {
                m_baseFont = readElement();
                --depth;
            }
        } else if (container == u"fills" && r.name() == u"fill") {
            ++m_fills;
        } else if (container == u"borders" && r.name() == u"border") {
            ++m_borders;
        } else if (container == u"cellXfs" && r.name() == u"xf") {
            m_xfs.push_back(readElement());
            --depth;
        }
    }
    if (!seenFonts || !seenFills || !seenBorders || !seenXfs || m_fonts == 0 || m_xfs.empty())
        fail(QStringLiteral("fonts, fills, borders or cell formats are missing"));
}

int StylesPart::add(std::vector<Element>& list, int existing, Element element) {
    list.push_back(std::move(element));
    return existing + int(list.size()) - 1;
}

int StylesPart::fontOf(bool bold, std::optional<std::uint32_t> fore) {
    const std::pair<bool, std::int64_t> key{bold, fore ? std::int64_t(*fore) : -1};
    if (auto it = m_addedFonts.find(key); it != m_addedFonts.end()) return it->second;
    Element font = m_baseFont;
    auto& children = font.children;
    if (bold) {
        std::erase_if(children, [](const Element& e) { return e.name == u"b"; });
        children.push_back(Element{QStringLiteral("b"), {}, {}});
    }
    if (fore) {
        std::erase_if(children, [](const Element& e) { return e.name == u"color"; });
        children.push_back(Element{QStringLiteral("color"), {{QStringLiteral("rgb"), argb(*fore)}}, {}});
    }
    std::stable_sort(children.begin(), children.end(), [](const Element& a, const Element& b) {
        return kFontOrder.indexOf(a.name) < kFontOrder.indexOf(b.name);
    });
    return m_addedFonts[key] = add(m_newFonts, m_fonts, std::move(font));
}

int StylesPart::fillOf(std::uint32_t back) {
    if (auto it = m_addedFills.find(back); it != m_addedFills.end()) return it->second;
    Element fill{
        QStringLiteral("fill"),
        {},
        {Element{
            QStringLiteral("patternFill"),
            {{QStringLiteral("patternType"), QStringLiteral("solid")}},
            {Element{QStringLiteral("fgColor"), {{QStringLiteral("rgb"), argb(back)}}, {}},
             Element{QStringLiteral("bgColor"), {{QStringLiteral("indexed"), QStringLiteral("64")}}, {}}}}}};
    return m_addedFills[back] = add(m_newFills, m_fills, std::move(fill));
}

int StylesPart::numFmtOf(const QString& code) {
    if (IsGeneralFormat(code)) return 0;
    if (auto it = m_numFmtIds.find(code); it != m_numFmtIds.end()) return it->second;
    if (auto it = m_addedNumFmts.find(code); it != m_addedNumFmts.end()) return it->second;
    const int id = ++m_lastNumFmtId;
    m_newNumFmts.push_back(
        Element{QStringLiteral("numFmt"),
                {{QStringLiteral("numFmtId"), QString::number(id)}, {QStringLiteral("formatCode"), code}},
                {}});
    return m_addedNumFmts[code] = id;
}

int StylesPart::xfOf(const CellStyle& style) {
    if (style.isDefault()) return 0;
    const int numFmt = numFmtOf(style.numberFormat);
    const int font = style.bold || style.foreRgb ? fontOf(style.bold, style.foreRgb) : 0;
    const int fill = style.backRgb ? fillOf(*style.backRgb) : 0;
    if (style.border && m_border < 0) {
        Element border{QStringLiteral("border"), {}, {}};
        for (const char* edge : {"left", "right", "top", "bottom"})
            border.children.push_back(Element{
                QString::fromLatin1(edge),
                {{QStringLiteral("style"), QStringLiteral("thin")}},
                {Element{QStringLiteral("color"), {{QStringLiteral("auto"), QStringLiteral("1")}}, {}}}});
        border.children.push_back(Element{QStringLiteral("diagonal"), {}, {}});
        m_border = add(m_newBorders, m_borders, std::move(border));
    }
    const int borderId = style.border ? m_border : 0;
    const auto key = std::tuple{numFmt, font, fill, borderId, int(style.align)};
    if (auto it = m_addedXfs.find(key); it != m_addedXfs.end()) return it->second;
    Element xf{QStringLiteral("xf"),
               {{QStringLiteral("numFmtId"), QString::number(numFmt)},
                {QStringLiteral("fontId"), QString::number(font)},
                {QStringLiteral("fillId"), QString::number(fill)},
                {QStringLiteral("borderId"), QString::number(borderId)},
                {QStringLiteral("xfId"), QStringLiteral("0")}},
               {}};
    auto apply = [&](const char* name, bool on) {
        if (on) xf.attributes.emplace_back(QString::fromLatin1(name), QStringLiteral("1"));
    };
    apply("applyNumberFormat", numFmt != 0);
    apply("applyFont", font != 0);
    apply("applyFill", fill != 0);
    apply("applyBorder", borderId != 0);
    apply("applyAlignment", style.align != HAlign::General);
    if (style.align != HAlign::General) {
        const char* align = style.align == HAlign::Left     ? "left"
                            : style.align == HAlign::Center ? "center"
                                                            : "right";
        xf.children.push_back(Element{
            QStringLiteral("alignment"), {{QStringLiteral("horizontal"), QString::fromLatin1(align)}}, {}});
    }
    return m_addedXfs[key] = add(m_newXfs, int(m_xfs.size()), std::move(xf));
}

int StylesPart::xfWithBorder(int xf) {
    if (xf < 0 || std::size_t(xf) >= m_xfs.size()) xf = 0;
    if (auto it = m_bordered.find(xf); it != m_bordered.end()) return it->second;
    if (m_border < 0) {
        CellStyle bordered;
        bordered.border = true;
        xfOf(bordered); // adds the border
    }
    Element copy = m_xfs[std::size_t(xf)];
    std::erase_if(copy.attributes,
                  [](const auto& a) { return a.first == u"borderId" || a.first == u"applyBorder"; });
    copy.attributes.emplace_back(QStringLiteral("borderId"), QString::number(m_border));
    copy.attributes.emplace_back(QStringLiteral("applyBorder"), QStringLiteral("1"));
    return m_bordered[xf] = add(m_newXfs, int(m_xfs.size()), std::move(copy));
}

QByteArray StylesPart::write() const {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    std::function<void(const Element&)> writeElement = [&](const Element& e) {
        w.writeStartElement(m_prefix + e.name);
        for (const auto& [name, value] : e.attributes)
            w.writeAttribute(name, value);
        for (const Element& child : e.children)
            writeElement(child);
        w.writeEndElement();
    };
    struct Container {
        QString name;
        const std::vector<Element>* added;
        int existing;
    };
    const std::vector<Container> containers = {{QStringLiteral("numFmts"), &m_newNumFmts, m_numFmts},
                                               {QStringLiteral("fonts"), &m_newFonts, m_fonts},
                                               {QStringLiteral("fills"), &m_newFills, m_fills},
                                               {QStringLiteral("borders"), &m_newBorders, m_borders},
                                               {QStringLiteral("cellXfs"), &m_newXfs, int(m_xfs.size())}};
    auto containerOf = [&](QStringView name) -> const Container* {
        for (const Container& c : containers)
            if (c.name == name) return &c;
        return nullptr;
    };
    std::vector<QString> done;
    // Writes the containers that are missing in the part and come before `order`.
    auto writeMissing = [&](int order) {
        for (const Container& c : containers) {
            if (c.added->empty() || kSheetOrder.indexOf(c.name) >= order ||
                std::find(done.begin(), done.end(), c.name) != done.end())
                continue;
            w.writeStartElement(m_prefix + c.name);
            w.writeAttribute(QStringLiteral("count"), QString::number(c.added->size()));
            for (const Element& e : *c.added)
                writeElement(e);
            w.writeEndElement();
            done.push_back(c.name);
        }
    };

    XmlIn in(m_data, m_file, m_part);
    int depth = 0;
    const Container* open = nullptr;
    while (in.next() != QXmlStreamReader::EndDocument) {
        auto& r = in.reader();
        if (r.tokenType() == QXmlStreamReader::StartDocument) {
            WriteXmlDeclaration(w);
            continue;
        }
        if (r.isStartElement()) {
            ++depth;
            if (depth == 2 && r.namespaceUri() == ns::Main) {
                writeMissing(int(kSheetOrder.indexOf(r.name().toString())));
                open = containerOf(r.name());
                if (open && !open->added->empty()) {
                    w.writeStartElement(r.qualifiedName().toString());
                    for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations())
                        w.writeAttribute(d.prefix().isEmpty()
                                             ? QStringLiteral("xmlns")
                                             : QStringLiteral("xmlns:") + d.prefix().toString(),
                                         d.namespaceUri().toString());
                    for (const QXmlStreamAttribute& a : r.attributes())
                        if (a.qualifiedName() != u"count")
                            w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
                    // The count of what is really there: the attribute may be wrong.
                    w.writeAttribute(QStringLiteral("count"),
                                     QString::number(open->existing + open->added->size()));
                    done.push_back(open->name);
                    continue;
                }
                open = nullptr;
            }
        } else if (r.isEndElement()) {
            if (depth == 2 && open) {
                for (const Element& e : *open->added)
                    writeElement(e);
                open = nullptr;
            }
            if (depth == 1) writeMissing(int(kSheetOrder.size()));
            --depth;
        }
        CopyToken(r, w);
    }
    return out;
}

} // namespace excel

#pragma once
// Reading and copying the XML parts of a workbook package (for the layer's own
// sources). Every part is outside input: a DTD (which a package never holds) or
// malformed XML ends the reading with a damaged-file error naming the part.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <set>

namespace excel {

namespace ns {
inline constexpr QStringView Main = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr QStringView StrictMain = u"http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr QStringView Rel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr QStringView PackageRels = u"http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr QStringView ContentTypes = u"http://schemas.openxmlformats.org/package/2006/content-types";
} // namespace ns

// Relationship types: ns::Rel + "/" + one of these.
namespace rel {
inline constexpr QStringView OfficeDocument = u"officeDocument";
inline constexpr QStringView Worksheet = u"worksheet";
inline constexpr QStringView Styles = u"styles";
inline constexpr QStringView CalcChain = u"calcChain";
inline constexpr QStringView Hyperlink = u"hyperlink";
} // namespace rel
QString RelType(QStringView kind);
// The kind of a relationship type of ours ("worksheet"), or "" for another.
QString RelKind(QStringView type);
// A relationship id ("rId7") not in `used`, which then holds it.
QString FreshRelId(std::set<QString>& used);

class XmlIn {
public:
    XmlIn(const QByteArray& data, const QString& file, const QString& part);
    XmlIn(QIODevice* device, const QString& file, const QString& part);

    QXmlStreamReader& reader() { return m_reader; }
    // The next token; raises for a DTD or malformed XML.
    QXmlStreamReader::TokenType next();
    bool atEnd() const { return m_reader.atEnd(); }
    // The current token is a start element of the main spreadsheet namespace named `name`.
    bool isMain(QStringView name) const;
    // Skips the current start element with everything inside it.
    void skipElement();
    // The text inside the current start element, read through its end; child
    // elements are skipped with what they hold.
    QString readText();
    [[noreturn]] void fail(const QString& what) const;

private:
    void forbidDtd();

    QXmlStreamReader m_reader;
    QString m_file;
    QString m_part;
};

// Writes the current token of `in` to `out` as it stands (names with their
// prefixes, namespace declarations, attributes, text).
void CopyToken(const QXmlStreamReader& in, QXmlStreamWriter& out);
// Copies the current start element and everything inside it.
void CopyElement(XmlIn& in, QXmlStreamWriter& out);

// The standard declaration of the parts we write.
void WriteXmlDeclaration(QXmlStreamWriter& out);

} // namespace excel

#include "platform/excel/XmlParts.h"

#include "platform/excel/ExcelError.h"

namespace excel {

QString RelType(QStringView kind) {
    return ns::Rel.toString() + u'/' + kind.toString();
}

QString RelKind(QStringView type) {
    if (!type.startsWith(ns::Rel) || type.size() <= ns::Rel.size() || type[ns::Rel.size()] != u'/') return {};
    return type.mid(ns::Rel.size() + 1).toString();
}

QString FreshRelId(std::set<QString>& used) {
    for (std::size_t n = used.size() + 1;; ++n) {
        QString id = QStringLiteral("rId%1").arg(n);
        if (used.insert(id).second) return id;
    }
}

XmlIn::XmlIn(const QByteArray& data, const QString& file, const QString& part)
    : m_reader(data), m_file(file), m_part(part) {}

XmlIn::XmlIn(QIODevice* device, const QString& file, const QString& part)
    : m_reader(device), m_file(file), m_part(part) {}

void XmlIn::fail(const QString& what) const {
    FailDamaged(m_file, QStringLiteral("%1: %2").arg(m_part, what));
}

QXmlStreamReader::TokenType XmlIn::next() {
    const auto token = m_reader.readNext();
    if (token == QXmlStreamReader::DTD) fail(QStringLiteral("a document type declaration"));
    if (token == QXmlStreamReader::Invalid || m_reader.hasError()) {
        // A device that failed (a part too large, a CRC error) says why itself.
        if (QIODevice* device = m_reader.device();
            device && !device->errorString().isEmpty() &&
            m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(device->errorString());
        fail(QStringLiteral("%1 at line %2").arg(m_reader.errorString()).arg(m_reader.lineNumber()));
    }
    return token;
}

bool XmlIn::isMain(QStringView name) const {
    return m_reader.isStartElement() && m_reader.name() == name && m_reader.namespaceUri() == ns::Main;
}

void XmlIn::skipElement() {
    int depth = 1;
    while (depth > 0) {
        const auto token = next();
        if (token == QXmlStreamReader::StartElement) ++depth;
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token == QXmlStreamReader::EndDocument) fail(QStringLiteral("an element is not closed"));
    }
}

QString XmlIn::readText() {
    QString text;
    for (;;) {
        const auto token = next();
        if (token == QXmlStreamReader::EndElement) break;
        if (token == QXmlStreamReader::Characters) text += m_reader.text();
        if (token == QXmlStreamReader::StartElement) skipElement();
    }
    return text;
}

void CopyToken(const QXmlStreamReader& in, QXmlStreamWriter& out) {
    switch (in.tokenType()) {
    case QXmlStreamReader::StartElement:
        out.writeStartElement(in.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& decl : in.namespaceDeclarations()) {
            const QString name = decl.prefix().isEmpty()
                                     ? QStringLiteral("xmlns")
                                     : QStringLiteral("xmlns:") + decl.prefix().toString();
            out.writeAttribute(name, decl.namespaceUri().toString());
        }
        for (const QXmlStreamAttribute& a : in.attributes())
            out.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        break;
    case QXmlStreamReader::EndElement:
        out.writeEndElement();
        break;
    case QXmlStreamReader::Characters:
        if (in.isCDATA())
            out.writeCDATA(in.text().toString());
        else
            out.writeCharacters(in.text().toString());
        break;
    case QXmlStreamReader::Comment:
        out.writeComment(in.text().toString());
        break;
    case QXmlStreamReader::ProcessingInstruction:
        out.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                       in.processingInstructionData().toString());
        break;
    default:
        break;
    }
}

void CopyElement(XmlIn& in, QXmlStreamWriter& out) {
    CopyToken(in.reader(), out);
    int depth = 1;
    while (depth > 0) {
        const auto token = in.next();
        if (token == QXmlStreamReader::EndDocument) in.fail(QStringLiteral("an element is not closed"));
        if (token == QXmlStreamReader::StartElement) ++depth;
        if (token == QXmlStreamReader::EndElement) --depth;
        CopyToken(in.reader(), out);
    }
}

void WriteXmlDeclaration(QXmlStreamWriter& out) {
    out.writeStartDocument(QStringLiteral("1.0"), true);
}

} // namespace excel

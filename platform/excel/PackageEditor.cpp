// An opened workbook saved as an edit of its package: the parts of the sheets
// with new content are written afresh (SheetPart), the workbook part, its
// relationships, the content types and the styles get what lists or formats
// them, and every other zip entry is copied as its compressed bytes.

#include "platform/excel/AtomicFile.h"
#include "platform/excel/ExcelError.h"
#include "platform/excel/FormulaShift.h"
#include "platform/excel/SheetPart.h"
#include "platform/excel/SheetRules.h"
#include "platform/excel/StylesPart.h"
#include "platform/excel/Writers.h"
#include "platform/excel/XmlParts.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <zip.h>

namespace excel {

namespace {

const QString kWorksheetType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString kStylesType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
const QString kRelsType = QStringLiteral("application/vnd.openxmlformats-package.relationships+xml");

// Children of the workbook that come after its defined names.
const QStringList kAfterDefinedNames = {
    QStringLiteral("calcPr"),        QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"),
    QStringLiteral("pivotCaches"),   QStringLiteral("smartTagPr"),     QStringLiteral("smartTagTypes"),
    QStringLiteral("webPublishing"), QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
    QStringLiteral("extLst")};

QString relativeTo(const QString& sourcePart, const QString& part) {
    const QString folder = sourcePart.left(sourcePart.lastIndexOf(u'/') + 1);
    return part.startsWith(folder) ? part.mid(folder.size()) : u'/' + part;
}

QByteArray writeRelationships(const std::vector<Relationship>& rels) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    WriteXmlDeclaration(w);
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(ns::PackageRels.toString());
    for (const Relationship& rel : rels) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), rel.id);
        w.writeAttribute(QStringLiteral("Type"), rel.type);
        w.writeAttribute(QStringLiteral("Target"), rel.target);
        if (rel.external) w.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
    }
    w.writeEndElement();
    return out;
}

// Splits a defined name's formula at its top-level commas.
QStringList splitAreas(const QString& formula) {
    QStringList parts;
    QString part;
    bool quoted = false;
    for (QChar c : formula) {
        if (c == u'\'') quoted = !quoted;
        if (c == u',' && !quoted) {
            parts.append(part);
            part.clear();
            continue;
        }
        part += c;
    }
    parts.append(part);
    return parts;
}

bool isColumnRange(const QString& area) {
    const QString ref = area.mid(area.lastIndexOf(u'!') + 1);
    static const QRegularExpression columns(QStringLiteral("^\\$?[A-Za-z]{1,3}:\\$?[A-Za-z]{1,3}$"));
    return columns.match(ref).hasMatch();
}

class Editor {
public:
    Editor(const Package& package, const std::vector<SheetToWrite>& sheets, const QString& target)
        : m_pkg(package), m_sheets(sheets), m_file(package.path()), m_target(target) {}

    void write(const QString& path) {
        placeSheets();
        const QString stylesPart = m_pkg.workbookPartOf(rel::Styles);
        const QString stylesName =
            stylesPart.isEmpty() ? folderOf(m_pkg.workbookPart()) + QStringLiteral("styles.xml") : stylesPart;
        if (stylesPart.isEmpty() && m_pkg.has(stylesName))
            m_pkg.damaged(QStringLiteral("%1 is not listed as the workbook's styles").arg(stylesName));
        StylesPart styles(stylesPart.isEmpty() ? QByteArray() : m_pkg.read(stylesPart), m_file, stylesName);
        for (SheetEdit& sheet : m_edits)
            writeSheet(sheet, styles);

        const QString calcChain = m_pkg.workbookPartOf(rel::CalcChain);
        if (m_movedFormulas && !calcChain.isEmpty()) m_deleted.insert(calcChain.toLower());
        const bool createdStyles = styles.changed() && styles.created();
        if (styles.changed()) {
            replace(stylesName, styles.write());
            if (createdStyles) m_newTypes.emplace_back(stylesName, kStylesType);
        }
        replace(m_pkg.workbookPart(), rewriteWorkbook());
        replace(Package::relsPartOf(m_pkg.workbookPart()),
                rewriteWorkbookRels(createdStyles ? stylesName : QString(), calcChain));
        replace(QStringLiteral("[Content_Types].xml"), rewriteContentTypes());
        assemble(path);
    }

private:
    struct SheetEdit {
        const SheetToWrite* sheet;
        int position;  // in the workbook's order
        QString part;  // part name
        QString relId; // the workbook's relationship, for a new sheet
        std::uint32_t sheetId = 0;
        bool isNew;
    };

    static QString folderOf(const QString& part) { return part.left(part.lastIndexOf(u'/') + 1); }

    void placeSheets() {
        std::set<QString> parts;
        std::uint32_t lastId = 0;
        for (const SheetEntry& e : m_pkg.sheets())
            lastId = std::max(lastId, e.sheetId);
        // Ids the workbook's relationships have, and those its sheets name even where missing.
        for (const Relationship& rel : m_pkg.relationships(m_pkg.workbookPart()))
            m_workbookRelIds.insert(rel.id);
        for (const SheetEntry& entry : m_pkg.sheets())
            m_workbookRelIds.insert(entry.relId);
        m_oldPosition.assign(m_pkg.sheets().size(), -1);
        for (std::size_t i = 0; i < m_sheets.size(); ++i) {
            const SheetToWrite& sheet = m_sheets[i];
            if (sheet.entry >= 0) m_oldPosition[std::size_t(sheet.entry)] = int(i);
            if (!sheet.content) continue;
            SheetEdit edit{&sheet, int(i), {}, {}, 0, sheet.entry < 0};
            if (edit.isNew) {
                for (int n = 1;; ++n) {
                    edit.part =
                        folderOf(m_pkg.workbookPart()) + QStringLiteral("worksheets/sheet%1.xml").arg(n);
                    // A stray relationships part of that name would become the new sheet's.
                    if (!m_pkg.has(edit.part) && !m_pkg.has(Package::relsPartOf(edit.part)) &&
                        parts.insert(edit.part.toLower()).second)
                        break;
                }
                edit.relId = FreshRelId(m_workbookRelIds);
                edit.sheetId = ++lastId;
            } else {
                const SheetEntry& entry = m_pkg.sheets()[std::size_t(sheet.entry)];
                if (entry.kind != SheetKind::Worksheet || !m_pkg.has(entry.part))
                    m_pkg.damaged(QStringLiteral("the worksheet \"%1\" has no part").arg(entry.name));
                edit.part = entry.part;
            }
            m_edits.push_back(edit);
        }
    }

    void writeSheet(const SheetEdit& edit, StylesPart& styles) {
        auto file =
            std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tallyon-sheet-XXXXXX.xml"));
        if (!file->open()) FailWriting(m_target, *file);
        std::vector<Relationship> oldRels;
        std::unique_ptr<QIODevice> old;
        if (!edit.isNew) {
            oldRels = m_pkg.relationships(edit.part);
            old = m_pkg.stream(edit.part, m_pkg.limits().sheetBytes);
        }
        const SheetPartResult result = WriteSheetPart(old.get(), *file, m_file, edit.part, edit.sheet->name,
                                                      *edit.sheet->content, styles, oldRels);
        if (!file->flush() || result.writeFailed) FailWriting(m_target, *file);
        m_movedFormulas |= result.hasFormulas;
        m_sheetFiles[edit.part.toLower()] = file->fileName();
        if (edit.isNew) {
            m_added.push_back(edit.part);
            m_newTypes.emplace_back(edit.part, kWorksheetType);
        }
        if (result.relationshipsChanged)
            replace(Package::relsPartOf(edit.part), writeRelationships(result.relationships));
        m_temporary.push_back(std::move(file));
    }

    void replace(const QString& part, QByteArray data) {
        if (!m_pkg.has(part) && std::find(m_added.begin(), m_added.end(), part) == m_added.end())
            m_added.push_back(part);
        m_data[part.toLower()] = std::move(data);
    }

    // ---- the workbook part -------------------------------------------------------------

    const SheetEdit* editAt(int position) const {
        for (const SheetEdit& edit : m_edits)
            if (edit.position == position) return &edit;
        return nullptr;
    }

    // A sheet index of the old workbook (as defined names and views write it) as it is now.
    QString newIndex(QStringView old) const {
        bool ok = false;
        const int index = old.toInt(&ok);
        if (!ok || index < 0 || std::size_t(index) >= m_oldPosition.size() ||
            m_oldPosition[std::size_t(index)] < 0)
            return old.toString();
        return QString::number(m_oldPosition[std::size_t(index)]);
    }

    QString printTitles(const SheetEdit& edit, const QString& old) const {
        const auto rows = edit.sheet->content->printTitleRows();
        QStringList areas;
        for (const QString& area : splitAreas(old))
            if (isColumnRange(area)) areas.append(area);
        areas.append(QStringLiteral("%1!$%2:$%3")
                         .arg(QuotedSheetName(edit.sheet->name))
                         .arg(rows->first)
                         .arg(rows->second));
        return areas.join(u',');
    }

    // A defined name's formula with the references to overwritten sheets moved.
    QString shiftedName(QString formula) const {
        for (const SheetEdit& edit : m_edits) {
            const RowShift& shift = edit.sheet->content->shift();
            if (edit.isNew || shift.gaps().empty()) continue;
            formula =
                ShiftFormulaRows(formula, edit.sheet->name, false, [&](int row) { return shift.rowOf(row); });
        }
        return formula;
    }

    QByteArray rewriteWorkbook() {
        XmlIn in(m_pkg.read(m_pkg.workbookPart()), m_file, m_pkg.workbookPart());
        auto& r = in.reader();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&buffer);
        QString prefix, relPrefix;
        int depth = 0;
        int position = 0; // of the next sheet written
        bool namesWritten = false;
        std::set<int> titlesWritten;
        auto name = [&](const char* local) { return prefix + QLatin1String(local); };
        auto writeNewSheets = [&](bool all) {
            // New sheets stand before the next old one, or at the end.
            while (std::size_t(position) < m_sheets.size() &&
                   (m_sheets[std::size_t(position)].entry < 0 || all)) {
                if (const SheetEdit* edit = editAt(position); edit && edit->isNew) {
                    w.writeEmptyElement(name("sheet"));
                    w.writeAttribute(QStringLiteral("name"), edit->sheet->name);
                    w.writeAttribute(QStringLiteral("sheetId"), QString::number(edit->sheetId));
                    w.writeAttribute(relPrefix + QStringLiteral("id"), edit->relId);
                }
                ++position;
            }
        };
        auto writeOurTitles = [&]() {
            for (const SheetEdit& edit : m_edits) {
                if (!edit.sheet->content->printTitleRows() || titlesWritten.count(edit.position)) continue;
                w.writeStartElement(name("definedName"));
                w.writeAttribute(QStringLiteral("name"), QStringLiteral("_xlnm.Print_Titles"));
                w.writeAttribute(QStringLiteral("localSheetId"), QString::number(edit.position));
                w.writeCharacters(printTitles(edit, QString()));
                w.writeEndElement();
            }
        };
        const bool anyTitles = std::any_of(m_edits.begin(), m_edits.end(), [](const SheetEdit& p) {
            return p.sheet->content->printTitleRows();
        });
        while (in.next() != QXmlStreamReader::EndDocument) {
            if (r.tokenType() == QXmlStreamReader::StartDocument) {
                WriteXmlDeclaration(w);
                continue;
            }
            if (r.isStartElement()) {
                ++depth;
                if (depth == 1) {
                    if (!r.prefix().isEmpty()) prefix = r.prefix().toString() + u':';
                    CopyToken(r, w);
                    for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations())
                        if (d.namespaceUri() == ns::Rel && !d.prefix().isEmpty())
                            relPrefix = d.prefix().toString() + u':';
                    if (relPrefix.isEmpty()) {
                        relPrefix = QStringLiteral("rel:");
                        w.writeAttribute(QStringLiteral("xmlns:rel"), ns::Rel.toString());
                    }
                    continue;
                }
                if (depth == 2 && in.isMain(u"definedNames")) namesWritten = true;
                if (depth == 2 && anyTitles && !namesWritten && r.namespaceUri() == ns::Main &&
                    kAfterDefinedNames.contains(r.name().toString())) {
                    w.writeStartElement(name("definedNames"));
                    writeOurTitles();
                    w.writeEndElement();
                    namesWritten = true;
                }
                if (depth == 3 && in.isMain(u"sheet")) {
                    writeNewSheets(false);
                    ++position;
                } else if (depth == 3 && in.isMain(u"workbookView")) {
                    w.writeStartElement(r.qualifiedName().toString());
                    for (const QXmlStreamAttribute& a : r.attributes()) {
                        const bool index =
                            a.qualifiedName() == u"activeTab" || a.qualifiedName() == u"firstSheet";
                        w.writeAttribute(a.qualifiedName().toString(),
                                         index ? newIndex(a.value()) : a.value().toString());
                    }
                    continue;
                } else if (depth == 3 && in.isMain(u"definedName")) {
                    --depth;
                    copyDefinedName(in, w, titlesWritten);
                    continue;
                }
            } else if (r.isEndElement()) {
                if (depth == 2 && r.name() == u"sheets") writeNewSheets(true);
                if (depth == 2 && r.name() == u"definedNames") writeOurTitles();
                if (depth == 1 && anyTitles && !namesWritten) {
                    w.writeStartElement(name("definedNames"));
                    writeOurTitles();
                    w.writeEndElement();
                }
                --depth;
            }
            CopyToken(r, w);
        }
        return out;
    }

    void copyDefinedName(XmlIn& in, QXmlStreamWriter& w, std::set<int>& titlesWritten) {
        const QXmlStreamAttributes attributes = in.reader().attributes();
        const QString qualified = in.reader().qualifiedName().toString();
        const QString text = in.readText();
        const QString local = newIndex(attributes.value(QLatin1String("localSheetId")));
        const SheetEdit* edit =
            attributes.hasAttribute(QLatin1String("localSheetId")) ? editAt(local.toInt()) : nullptr;
        const bool ourTitles = edit && attributes.value(QLatin1String("name")) == u"_xlnm.Print_Titles" &&
                               edit->sheet->content->printTitleRows();
        w.writeStartElement(qualified);
        for (const QXmlStreamAttribute& a : attributes)
            w.writeAttribute(a.qualifiedName().toString(),
                             a.qualifiedName() == u"localSheetId" ? local : a.value().toString());
        if (ourTitles) {
            w.writeCharacters(printTitles(*edit, text));
            titlesWritten.insert(edit->position);
        } else {
            w.writeCharacters(shiftedName(text));
        }
        w.writeEndElement();
    }

    QByteArray rewriteWorkbookRels(const QString& createdStyles, const QString& calcChain) {
        std::vector<Relationship> rels = m_pkg.relationships(m_pkg.workbookPart());
        if (m_deleted.count(calcChain.toLower()))
            std::erase_if(rels, [&](const Relationship& rel) { return RelKind(rel.type) == rel::CalcChain; });
        for (const SheetEdit& edit : m_edits)
            if (edit.isNew)
                rels.push_back({edit.relId, RelType(rel::Worksheet),
                                relativeTo(m_pkg.workbookPart(), edit.part), false});
        if (!createdStyles.isEmpty())
            rels.push_back({FreshRelId(m_workbookRelIds), RelType(rel::Styles),
                            relativeTo(m_pkg.workbookPart(), createdStyles), false});
        return writeRelationships(rels);
    }

    QByteArray rewriteContentTypes() {
        const QString part = QStringLiteral("[Content_Types].xml");
        XmlIn in(m_pkg.read(part), m_file, part);
        auto& r = in.reader();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&buffer);
        QString prefix;
        bool relsDefault = false;
        int depth = 0;
        while (in.next() != QXmlStreamReader::EndDocument) {
            if (r.tokenType() == QXmlStreamReader::StartDocument) {
                WriteXmlDeclaration(w);
                continue;
            }
            if (r.isStartElement()) {
                ++depth;
                if (depth == 1 && !r.prefix().isEmpty()) prefix = r.prefix().toString() + u':';
                if (depth == 2 && r.name() == u"Default" &&
                    r.attributes().value(QLatin1String("Extension")).compare(u"rels", Qt::CaseInsensitive) ==
                        0)
                    relsDefault = true;
                // Parts that go, and stray overrides of the names new parts take, are dropped.
                const QString named =
                    r.attributes().value(QLatin1String("PartName")).mid(1).toString().toLower();
                const bool taken = std::any_of(m_newTypes.begin(), m_newTypes.end(), [&](const auto& type) {
                    return type.first.toLower() == named;
                });
                if (depth == 2 && r.name() == u"Override" && (m_deleted.count(named) || taken)) {
                    in.skipElement();
                    --depth;
                    continue;
                }
            } else if (r.isEndElement()) {
                if (depth == 1) {
                    if (!relsDefault) {
                        w.writeEmptyElement(prefix + QStringLiteral("Default"));
                        w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
                        w.writeAttribute(QStringLiteral("ContentType"), kRelsType);
                    }
                    for (const auto& [name, type] : m_newTypes) {
                        w.writeEmptyElement(prefix + QStringLiteral("Override"));
                        w.writeAttribute(QStringLiteral("PartName"), u'/' + name);
                        w.writeAttribute(QStringLiteral("ContentType"), type);
                    }
                }
                --depth;
            }
            CopyToken(r, w);
        }
        return out;
    }

    // ---- the zip archive -----------------------------------------------------------------

    void assemble(const QString& path) {
        int error = 0;
        zip_t* out = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!out) FailWriting(m_target, errno ? errno : EIO);
        struct Discard {
            zip_t* zip;
            ~Discard() {
                if (zip) zip_discard(zip);
            }
        } discard{out};
        zip_t* in = m_pkg.archive();
        auto fail = [&]() {
            Fail(QStringLiteral("The workbook \"%1\" cannot be written: %2.")
                     .arg(m_target, QString::fromUtf8(zip_strerror(out))));
        };
        auto addNew = [&](const QString& part) {
            const QString key = part.toLower();
            zip_source_t* source = nullptr;
            if (auto it = m_sheetFiles.find(key); it != m_sheetFiles.end()) {
                source = zip_source_file(out, QFile::encodeName(it->second).constData(), 0, -1);
            } else {
                const QByteArray& data = m_data.at(key);
                source = zip_source_buffer(out, data.constData(), zip_uint64_t(data.size()), 0);
            }
            if (!source) fail();
            return source;
        };
        const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
        // zlib's usual level, as a new workbook is compressed (libzip's own default is the slowest).
        auto compress = [&](zip_int64_t index) {
            zip_set_file_compression(out, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
        };
        for (std::int64_t i = 0; i < m_pkg.entryCount(); ++i) {
            zip_stat_t st;
            if (zip_stat_index(in, zip_uint64_t(i), 0, &st) != 0)
                m_pkg.damaged(QStringLiteral("an unreadable zip entry"));
            const QString name = QString::fromUtf8(st.name);
            const QString key = name.toLower();
            if (m_deleted.count(key)) continue;
            const bool replaced = m_data.count(key) || m_sheetFiles.count(key);
            zip_source_t* source =
                replaced ? addNew(name) : zip_source_zip(out, in, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
            if (!source) fail();
            const zip_int64_t index = zip_file_add(out, st.name, source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                fail();
            }
            if (replaced) compress(index);
            zip_file_set_mtime(out, zip_uint64_t(index), replaced ? now : st.mtime, 0);
            zip_uint8_t system;
            zip_uint32_t attributes;
            if (zip_file_get_external_attributes(in, zip_uint64_t(i), 0, &system, &attributes) == 0)
                zip_file_set_external_attributes(out, zip_uint64_t(index), 0, system, attributes);
        }
        for (const QString& part : m_added) {
            zip_source_t* source = addNew(part);
            const zip_int64_t index = zip_file_add(out, part.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                fail();
            }
            compress(index);
            zip_file_set_mtime(out, zip_uint64_t(index), now, 0);
        }
        errno = 0;
        if (zip_close(out) != 0) {
            const int system = zip_error_code_system(zip_get_error(out));
            if (zip_error_system_type(zip_get_error(out)) == ZIP_ET_SYS && system)
                FailWriting(m_target, system);
            fail();
        }
        discard.zip = nullptr;
    }

    const Package& m_pkg;
    const std::vector<SheetToWrite>& m_sheets;
    QString m_file;   // the package read
    QString m_target; // the workbook written, for messages
    std::vector<SheetEdit> m_edits;
    std::vector<int> m_oldPosition; // old sheet index to its position now
    std::set<QString> m_workbookRelIds;
    bool m_movedFormulas = false;
    std::map<QString, QByteArray> m_data;                // replaced or added parts, by lower-case name
    std::map<QString, QString> m_sheetFiles;             // sheet parts written to temporary files
    std::vector<QString> m_added;                        // parts the package did not have
    std::vector<std::pair<QString, QString>> m_newTypes; // part, content type
    std::set<QString> m_deleted;
    std::vector<std::unique_ptr<QTemporaryFile>> m_temporary;
};

} // namespace

void WriteEditedPackage(const Package& package, const std::vector<SheetToWrite>& sheets,
                        const AtomicFile& file) {
    Editor(package, sheets, file.target()).write(file.tempPath());
}

} // namespace excel

#include "platform/excel/Package.h"

#include "platform/excel/ExcelError.h"
#include "platform/excel/XmlParts.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <zip.h>

namespace excel {

namespace {

// A zip entry as a sequential device that fails once `limit` bytes have come.
class EntryDevice : public QIODevice {
public:
    EntryDevice(zip_file_t* file, std::uint64_t limit, const QString& part)
        : m_file(file), m_limit(limit), m_part(part) {
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (m_failed) return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(max));
        if (n < 0) {
            fail(QStringLiteral("%1 cannot be read (%2)")
                     .arg(m_part, QString::fromUtf8(zip_file_strerror(m_file))));
            return -1;
        }
        m_read += std::uint64_t(n);
        if (m_read > m_limit) {
            fail(QStringLiteral("%1 is larger than %2 bytes").arg(m_part).arg(m_limit));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void fail(const QString& why) {
        m_failed = true;
        setErrorString(why);
    }

    zip_file_t* m_file;
    std::uint64_t m_limit;
    std::uint64_t m_read = 0;
    QString m_part;
    bool m_failed = false;
};

QString lower(const QString& part) {
    return part.toLower();
}

// What the first bytes say the file is.
enum class Signature { Zip, OldFormat, Other };
Signature signatureOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Signature::Other;
    const QByteArray head = file.read(8);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Signature::OldFormat;
    if (head.startsWith("PK")) return Signature::Zip;
    return Signature::Other;
}

bool isWorkbookType(QStringView type) {
    static const QStringList types = {
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"),
        QStringLiteral("application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
        QStringLiteral("application/vnd.ms-excel.template.macroEnabled.main+xml"),
    };
    return types.contains(type.toString());
}

} // namespace

Package::Package(const QString& path, const PackageLimits& limits) : m_path(path), m_limits(limits) {
    const QFileInfo info(path);
    if (!info.exists())
        vb::Raise(vb::err::FileNotFound, QStringLiteral("The workbook \"%1\" does not exist.").arg(path),
                  QStringLiteral("Workbook"));
    if (!info.isFile()) FailDamaged(path, QStringLiteral("it is not a file"));
    switch (signatureOf(path)) {
    case Signature::OldFormat:
        Fail(
            QStringLiteral("The file \"%1\" is an Excel 97-2003 workbook (.xls) or a password-protected one; "
                           "only .xlsx workbooks can be opened. It was left as it was.")
                .arg(path));
    case Signature::Other:
        FailDamaged(path, QStringLiteral("it is not a zip archive"));
    case Signature::Zip:
        break;
    }
    int error = 0;
    m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ)
            vb::Raise(vb::err::PermissionDenied,
                      QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(path, why),
                      QStringLiteral("Workbook"));
        FailDamaged(path, QStringLiteral("the zip archive: %1").arg(why));
    }
    m_entries = zip_get_num_entries(m_zip.get(), 0);
    if (m_entries > m_limits.entries) damaged(QStringLiteral("more than %1 parts").arg(m_limits.entries));
    for (std::int64_t i = 0; i < m_entries; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            damaged(QStringLiteral("an unreadable zip entry"));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            damaged(QStringLiteral("encrypted parts"));
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(u'/')) continue; // a folder entry
        if (m_byName.contains(lower(name))) damaged(QStringLiteral("the part %1 twice").arg(name));
        m_byName.insert(lower(name), i);
    }
    readWorkbook();
}

Package::~Package() = default;

void Package::Discard::operator()(zip* archive) const {
    zip_discard(archive);
}

void Package::damaged(const QString& detail) const {
    FailDamaged(m_path, detail);
}

std::int64_t Package::entryOf(const QString& part) const {
    return m_byName.value(lower(part), -1);
}

std::unique_ptr<QIODevice> Package::stream(const QString& part, std::uint64_t limit) const {
    const std::int64_t entry = entryOf(part);
    if (entry < 0) damaged(QStringLiteral("the part %1 is missing").arg(part));
    zip_file_t* file = zip_fopen_index(m_zip.get(), zip_uint64_t(entry), 0);
    if (!file)
        damaged(
            QStringLiteral("%1 cannot be read (%2)").arg(part, QString::fromUtf8(zip_strerror(m_zip.get()))));
    return std::make_unique<EntryDevice>(file, limit, part);
}

QByteArray Package::read(const QString& part) const {
    auto device = stream(part, m_limits.partBytes);
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const qint64 n = device->read(buffer, sizeof buffer);
        if (n < 0) damaged(device->errorString());
        if (n == 0) break;
        data.append(buffer, n);
    }
    return data;
}

QString Package::relsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString Package::resolve(const QString& source, const QString& target) {
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    QStringList parts;
    if (!decoded.startsWith(u'/')) {
        parts = source.split(u'/');
        parts.removeLast();
    }
    for (const QString& piece : decoded.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QStringLiteral(".")) continue;
        if (piece == QStringLiteral("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(u'/');
}

std::vector<Relationship> Package::relationships(const QString& part) const {
    std::vector<Relationship> rels;
    const QString relsPart = relsPartOf(part);
    if (!has(relsPart)) return rels;
    XmlIn in(read(relsPart), m_path, relsPart);
    while (in.next() != QXmlStreamReader::EndDocument) {
        auto& r = in.reader();
        if (r.isStartElement() && r.name() == u"Relationship" && r.namespaceUri() == ns::PackageRels) {
            Relationship rel;
            rel.id = r.attributes().value(QLatin1String("Id")).toString();
            rel.type = r.attributes().value(QLatin1String("Type")).toString();
            rel.target = r.attributes().value(QLatin1String("Target")).toString();
            rel.external = r.attributes().value(QLatin1String("TargetMode")) == u"External";
            rels.push_back(std::move(rel));
        }
    }
    return rels;
}

QString Package::workbookPartOf(QStringView kind) const {
    const QString type = RelType(kind);
    for (const Relationship& rel : m_workbookRels)
        if (rel.type == type && !rel.external) return resolve(m_workbookPart, rel.target);
    return {};
}

void Package::readWorkbook() {
    if (!has(QStringLiteral("[Content_Types].xml")))
        damaged(QStringLiteral("it has no list of content types"));
    for (const Relationship& rel : relationships(QString())) {
        if (rel.type == RelType(rel::OfficeDocument)) m_workbookPart = resolve(QString(), rel.target);
        if (rel.type.endsWith(QStringLiteral("/officeDocument")) &&
            rel.type.contains(QStringLiteral("purl.oclc.org")))
            Fail(
                QStringLiteral("The file \"%1\" is a Strict Open XML workbook; only ordinary .xlsx workbooks "
                               "can be changed. It was left as it was.")
                    .arg(m_path));
    }
    if (m_workbookPart.isEmpty() || !has(m_workbookPart))
        damaged(QStringLiteral("it names no workbook part"));

    // The workbook part's content type: an override, or the default of its extension.
    QString type;
    {
        XmlIn in(read(QStringLiteral("[Content_Types].xml")), m_path, QStringLiteral("[Content_Types].xml"));
        const QString ext = m_workbookPart.mid(m_workbookPart.lastIndexOf(u'.') + 1).toLower();
        QString byDefault;
        while (in.next() != QXmlStreamReader::EndDocument) {
            auto& r = in.reader();
            if (!r.isStartElement() || r.namespaceUri() != ns::ContentTypes) continue;
            if (r.name() == u"Override" && r.attributes()
                                                   .value(QLatin1String("PartName"))
                                                   .toString()
                                                   .mid(1)
                                                   .compare(m_workbookPart, Qt::CaseInsensitive) == 0)
                type = r.attributes().value(QLatin1String("ContentType")).toString();
            if (r.name() == u"Default" &&
                r.attributes().value(QLatin1String("Extension")).toString().toLower() == ext)
                byDefault = r.attributes().value(QLatin1String("ContentType")).toString();
        }
        if (type.isEmpty()) type = byDefault;
    }
    if (!isWorkbookType(type))
        Fail(QStringLiteral(
                 "The file \"%1\" is not an .xlsx workbook (its workbook part is \"%2\"); it was left "
                 "as it was.")
                 .arg(m_path, type));

    m_workbookRels = relationships(m_workbookPart);
    XmlIn in(read(m_workbookPart), m_path, m_workbookPart);
    bool inSheets = false;
    while (in.next() != QXmlStreamReader::EndDocument) {
        auto& r = in.reader();
        if (r.isStartElement() && r.namespaceUri() == ns::StrictMain)
            Fail(
                QStringLiteral("The file \"%1\" is a Strict Open XML workbook; only ordinary .xlsx workbooks "
                               "can be changed. It was left as it was.")
                    .arg(m_path));
        if (in.isMain(u"sheets")) inSheets = true;
        if (r.isEndElement() && r.name() == u"sheets") inSheets = false;
        if (!inSheets || !in.isMain(u"sheet")) continue;
        SheetEntry sheet;
        sheet.name = r.attributes().value(QLatin1String("name")).toString();
        bool ok = false;
        sheet.sheetId = r.attributes().value(QLatin1String("sheetId")).toUInt(&ok);
        if (!ok) in.fail(QStringLiteral("the sheet \"%1\" has no number").arg(sheet.name));
        sheet.relId = r.attributes().value(ns::Rel.toString(), QLatin1String("id")).toString();
        for (const Relationship& rel : m_workbookRels) {
            if (rel.id != sheet.relId || rel.external) continue;
            sheet.part = resolve(m_workbookPart, rel.target);
            const QString kind = RelKind(rel.type);
            sheet.kind = kind == rel::Worksheet  ? SheetKind::Worksheet
                         : kind == u"chartsheet" ? SheetKind::Chartsheet
                                                 : SheetKind::Other;
        }
        if (sheet.name.isEmpty()) in.fail(QStringLiteral("a sheet without a name"));
        m_sheets.push_back(std::move(sheet));
    }
}

} // namespace excel

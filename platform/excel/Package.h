#pragma once
// An existing .xlsx file as a package of parts (a zip archive read with libzip):
// what the workbook lists, each part's relationships and content type, and the
// parts' bytes, read within bounds. The file is outside input: whatever does
// not read as a workbook is refused with a message naming the file.

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

struct zip;

namespace excel {

// Bounds on what reading a package may cost.
struct PackageLimits {
    // A part read whole: content types, relationships, the workbook, the styles.
    std::uint64_t partBytes = 64ull << 20;
    // A worksheet part read as a stream when the sheet is overwritten.
    std::uint64_t sheetBytes = 4ull << 30;
    int entries = 65536;
};

struct Relationship {
    QString id;
    QString type;
    QString target; // as written
    bool external = false;
};

enum class SheetKind { Worksheet, Chartsheet, Other };

// A sheet as the workbook part lists it.
struct SheetEntry {
    QString name;
    QString relId;
    QString part; // the sheet's part name (no leading '/'); "" when its relationship is missing
    std::uint32_t sheetId = 0;
    SheetKind kind = SheetKind::Other;
};

class Package {
public:
    // Opens and checks the file; raises VbError 53 when it does not exist and
    // 1004 for an old-format workbook or a damaged package.
    Package(const QString& path, const PackageLimits& limits);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const QString& path() const { return m_path; }
    const PackageLimits& limits() const { return m_limits; }
    zip* archive() const { return m_zip.get(); }
    std::int64_t entryCount() const { return m_entries; }

    // The zip entry of a part (names compare without regard to case); -1 when missing.
    std::int64_t entryOf(const QString& part) const;
    bool has(const QString& part) const { return entryOf(part) >= 0; }
    // The whole part, at most limits().partBytes.
    QByteArray read(const QString& part) const;
    // The part as a stream that fails past `limit` bytes.
    std::unique_ptr<QIODevice> stream(const QString& part, std::uint64_t limit) const;

    // "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
    static QString relsPartOf(const QString& part);
    // A relationship target of `source` as a part name.
    static QString resolve(const QString& source, const QString& target);
    std::vector<Relationship> relationships(const QString& part) const;

    const QString& workbookPart() const { return m_workbookPart; }
    const std::vector<SheetEntry>& sheets() const { return m_sheets; }
    // The part of the workbook's relationship of `kind` ("styles"); "" when none.
    QString workbookPartOf(QStringView kind) const;

    [[noreturn]] void damaged(const QString& detail) const;

private:
    void readWorkbook();

    QString m_path;
    PackageLimits m_limits;
    struct Discard {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Discard> m_zip;
    std::int64_t m_entries = 0;
    QHash<QString, std::int64_t> m_byName; // lower-case part name to entry
    QString m_workbookPart;
    std::vector<Relationship> m_workbookRels;
    std::vector<SheetEntry> m_sheets;
};

} // namespace excel

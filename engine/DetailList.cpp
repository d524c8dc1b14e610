// The detail list of a detail layout: one row per record of the displayed
// fields, with the value filters, clip pictures and subtotal rows per group level.

#include "engine/ClipPicture.h"
#include "engine/GridBuild.h"
#include "engine/GridEngine.h"
#include "engine/SummarySql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/FieldTypes.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Rgb.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "report/LayoutRules.h"
#include "report/PhaseTimes.h"
#include "report/ReportGrid.h"
#include "report/ValueList.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString kClipDet = QStringLiteral("CLIPDET");

QString NumberColumnFormat(const FieldInfo& field) {
    if (field.FDec <= 0) return QStringLiteral("#,###");
    return QStringLiteral("#,###.") + vb::String(field.FDec, QLatin1Char('0'));
}

// The file a CLIPDET value names: a relative path is taken from the report's
// data folder; names match without regard to case, an exact match first.
// Each folder is resolved and listed once, so that the hundreds of thousands of
// records of a large list cost no file system call each.
class ClipFiles {
public:
    explicit ClipFiles(const QString& dataFolder) : m_dataFolder(dataFolder) {}

    // "" when no such file exists.
    QString Resolve(const QString& value) {
        QString path = os::NormalizePath(value);
        if (!path.startsWith(QLatin1Char('/'))) path = m_dataFolder + path;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const Folder& folder = FolderOf(path.left(slash + 1));
        if (folder.path.isEmpty()) return {};
        const QString name = path.mid(slash + 1);
        if (folder.exact.contains(name)) return folder.path + name;
        const auto it = folder.folded.constFind(name.toLower());
        return it == folder.folded.constEnd() ? QString() : folder.path + *it;
    }

private:
    struct Folder {
        QString path; // resolved, ending in '/'; "" when the folder does not exist
        QSet<QString> exact;
        QHash<QString, QString> folded; // lower case -> the first name in case-insensitive order
    };
    const Folder& FolderOf(const QString& wanted) {
        auto it = m_folders.constFind(wanted);
        if (it != m_folders.constEnd()) return *it;
        Folder folder;
        QString resolved = os::FolderExists(wanted) ? wanted : os::ResolvePathNoCase(wanted);
        if (!resolved.isEmpty() && os::FolderExists(resolved)) {
            folder.path = os::WithTrailingSlash(resolved);
            QStringList names = QDir(folder.path).entryList(QDir::Files | QDir::Hidden | QDir::System);
            std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
            for (const QString& n : names) {
                folder.exact.insert(n);
                if (!folder.folded.contains(n.toLower())) folder.folded.insert(n.toLower(), n);
            }
        }
        return *m_folders.insert(wanted, folder);
    }

    QString m_dataFolder;
    QHash<QString, Folder> m_folders;
};

// The number a month or weekday name stands for in a numeric field of that name
// (its list tagged as such or not); "" for any other item, "Others" included.
QString NamedNumber(const FieldInfo& dim, const ValueList& list, const QString& item) {
    const bool month = list.Tag == QLatin1String("MonthStrRev") ||
                       (list.Tag.isEmpty() && dim.FName == QLatin1String("MONTH"));
    const bool weekday = list.Tag == QLatin1String("WeekDayStrRev") ||
                         (list.Tag.isEmpty() && dim.FName == QLatin1String("WEEKDAY"));
    const QString name = vb::Trim(item);
    const QString code = month ? MonthNumber(name) : weekday ? WeekdayNumber(name) : QString();
    return code == QLatin1String("8") && weekday ? QString() : code; // "Others" is no weekday
}

bool IsNamedList(const ValueList& list) {
    return list.Tag == QLatin1String("MonthStrRev") || list.Tag == QLatin1String("WeekDayStrRev");
}

// The field's data type, from a statement that reads no record.
int FieldType(ReportGrid& r, const FieldInfo& dim) {
    ado::Recordset probe;
    probe.Open(QStringLiteral("SELECT ") + dim.FName + QStringLiteral(" FROM ") +
                   ado::TableName(r.gDataTable) + QStringLiteral(" WHERE 1=0"),
               r.gConn.get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
    const int type = probe.Fields().Item(0).Type();
    probe.Close();
    return type;
}

// The detail query's condition for a field's value filter. A month or weekday
// list's "Others" keeps every value that names no month (weekday); an empty
// literal list stays "IN()", which the data layer refuses with a message.
QString DetailFilterTerm(ReportGrid& r, int field) {
    const FieldInfo& dim = r.gDimensions(field);
    const ValueList& list = r.FieldLists()(field);
    const QString in = dim.FName + QStringLiteral(" IN(") +
                       engine::GetFilterValueList(r, std::int16_t(field)) + QLatin1Char(')');
    bool others = false;
    if (IsNamedList(list))
        for (int i = 1; i < list.ListCount() && !others; ++i)
            others = NamedNumber(dim, list, list.List(i)).isEmpty();
    if (!others) return QStringLiteral(" AND ") + in;
    const int last = list.Tag == QLatin1String("MonthStrRev") ? 12 : 7;
    QStringList named;
    for (int n = 1; n <= last; ++n)
        named << QString::number(n);
    QString term = QStringLiteral(" AND (");
    if (!in.endsWith(QLatin1String("IN()"))) term += in + QStringLiteral(" OR ");
    return term + QStringLiteral("NOT ") + dim.FName + QStringLiteral(" IN(") + named.join(QLatin1Char(',')) +
           QStringLiteral(") OR ") + dim.FName + QStringLiteral(" IS NULL)");
}

// A cell's text of a value, as the list shows it by the field's type: a number
// in the column's format, a date as dd/mm/yyyy, anything else trimmed.
QString CellText(const QString& type, const QString& format, const QVariant& value) {
    if (type == QLatin1String("N")) return vb::Format(value.toDouble(), format);
    if (type == QLatin1String("D"))
        return value.isNull() ? QString()
               : value.typeId() == QMetaType::QDateTime
                   ? vb::Format(value.toDateTime(), QStringLiteral("dd/mm/yyyy"))
                   : vb::Format(value.toDate(), QStringLiteral("dd/mm/yyyy"));
    return vb::Trim(vb::CStr(value));
}

// The cell texts of one field, each made once per distinct stored value (its
// bytes or its number): the cells of a long list share their texts, and a
// value's text is worked out once, not once per record. A text depends on the
// stored value and the field's type alone, so sharing changes no cell.
class CellTexts {
public:
    CellTexts(QString type, QString format) : m_type(std::move(type)), m_format(std::move(format)) {}

    // The text of the field's value in the record at `position`; valid until the
    // next call. One CellTexts serves one thread.
    const QString& At(const ado::Field& field, long position) {
        double number = 0;
        QByteArrayView bytes;
        const ado::Field::Stored stored = field.PeekAt(position, number, bytes);
        // A value not stored as it is read, or a field whose values hardly repeat
        // (its cache full and missed more than hit): the text is made each time.
        if (stored == ado::Field::Stored::Other)
            return m_last = CellText(m_type, m_format, field.ValueAt(position));
        if (m_uncached) return m_last = Make(field, position, stored, number, bytes);
        if (stored == ado::Field::Stored::Number)
            bytes = QByteArrayView(reinterpret_cast<const char*>(&number), 8);
        Cache& cache = m_caches[int(stored)];
        const std::uint64_t hash = Hash(bytes);
        if (cache.buckets.empty()) cache.buckets.assign(1024, Bucket{});
        const size_t mask = cache.buckets.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const Bucket& b = cache.buckets[s];
            if (b.entry == 0) break;
            if (b.hash != std::uint32_t(hash)) continue;
            const Entry& e = cache.entries[b.entry - 1];
            if (QByteArrayView(cache.keys.data() + e.offset, e.length) == bytes) {
                ++m_hits;
                return e.text;
            }
        }
        QString text = Make(field, position, stored, number, bytes);
        if (cache.entries.size() >= kMostKept) {
            if (++m_misses > m_hits) m_uncached = true;
            return m_last = std::move(text);
        }
        cache.entries.push_back({std::uint32_t(cache.keys.size()), std::uint32_t(bytes.size()), text});
        cache.keys.append(bytes.data(), size_t(bytes.size()));
        Insert(cache.buckets, {std::uint32_t(hash), std::uint32_t(cache.entries.size())});
        if (cache.entries.size() * 2 > cache.buckets.size()) {
            std::vector<Bucket> grown(cache.buckets.size() * 2);
            for (const Bucket& b : cache.buckets)
                if (b.entry != 0) Insert(grown, b);
            cache.buckets.swap(grown);
        }
        return cache.entries.back().text;
    }

    // Whether the value has a text of its own (trimmed, not empty), as the clip
    // picture asks of the AD_TYPE value; `text` is its cell text.
    bool HasValueText(const ado::Field& field, long position, const QString& text) const {
        if (m_type != QLatin1String("N") && m_type != QLatin1String("D")) return !text.isEmpty();
        return !vb::Trim(field.ValueAt(position).toString()).isEmpty();
    }

private:
    // The text of a stored value: straight from the number or the bytes where
    // that is what Value() would give, else from Value().
    QString Make(const ado::Field& field, long position, ado::Field::Stored stored, double number,
                 QByteArrayView bytes) const {
        const bool text = m_type != QLatin1String("N") && m_type != QLatin1String("D");
        if (stored == ado::Field::Stored::Number && m_type == QLatin1String("N"))
            return vb::Format(number, m_format);
        if (stored == ado::Field::Stored::Text && text && ado::IsTextType(field.Type())) {
            // Trim takes the blanks off, and a blank is one byte of UTF-8 that no other character holds.
            while (!bytes.isEmpty() && bytes.front() == ' ')
                bytes = bytes.sliced(1);
            while (!bytes.isEmpty() && bytes.back() == ' ')
                bytes.chop(1);
            return QString::fromUtf8(bytes);
        }
        return CellText(m_type, m_format, field.ValueAt(position));
    }
    static std::uint64_t Hash(QByteArrayView bytes) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(bytes.size());
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        std::uint64_t w = 0;
        std::memcpy(&w, p, size_t(n));
        h = (h ^ w) * 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }

    static constexpr size_t kMostKept = 1 << 17;
    struct Bucket {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0; // + 1; 0 for none
    };
    struct Entry {
        std::uint32_t offset, length;
        QString text;
    };
    struct Cache {
        std::vector<Bucket> buckets;
        std::vector<Entry> entries;
        std::string keys;
    };
    static void Insert(std::vector<Bucket>& buckets, Bucket b) {
        const size_t mask = buckets.size() - 1;
        size_t s = b.hash & mask;
        while (buckets[s].entry != 0)
            s = (s + 1) & mask;
        buckets[s] = b;
    }

    QString m_type, m_format;
    Cache m_caches[3]; // by kind of stored value: null, number, text
    std::uint64_t m_hits = 0, m_misses = 0;
    bool m_uncached = false;
    QString m_last;
};

} // namespace

namespace engine {

QString GetFilterValueList(ReportGrid& r, std::int16_t field) {
    const FieldInfo& dim = r.gDimensions(field);
    const int type = FieldType(r, dim);
    const ValueList& list = r.FieldLists()(field);
    // Access reads neither FoxPro's date nor its logical literals: each in the dialect of the data.
    const ado::DbKind dialect =
        r.gDbKind == QLatin1String("Access") ? ado::DbKind::Access : ado::DbKind::FoxPro;
    QStringList literals;
    for (int i = 1; i < list.ListCount(); ++i) {
        const QString item = list.List(i);
        if (ado::IsTextType(type)) {
            literals << ado::TextLiteral(item, ado::Quote::Single);
        } else if (ado::IsDateType(type)) {
            const QDate date = vb::ParseDate(item);
            literals << (date.isValid() ? ado::DateLiteral(date, dialect)
                                        : QStringLiteral("CTOD(") +
                                              ado::TextLiteral(item, ado::Quote::Single) + QLatin1Char(')'));
        } else if (ado::IsNumericType(type)) {
            QString code = NamedNumber(dim, list, item);
            if (code.isEmpty()) {
                // A month's or weekday's "Others" is a condition of its own (DetailFilterTerm).
                if (IsNamedList(list)) continue;
                // the filter dialog shows a duration of 0 as "Others"
                code = vb::Trim(item) == QLatin1String("Others") ? QStringLiteral("0") : item;
            }
            // Anything but a number travels as a quoted literal, never as SQL text.
            literals << ado::NumberLiteral(code, ado::Quote::Single);
        } else if (ado::IsLogicalType(type)) {
            // as the list shows a logical: True or False
            const QString value = vb::Trim(item);
            if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                literals << ado::LogicalLiteral(true, dialect);
            else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                literals << ado::LogicalLiteral(false, dialect);
        }
    }
    return literals.join(QLatin1Char(','));
}

void ShowDetailReport(ReportGrid& r) {
    flexgrid::FlexGrid& grid = r.VSFlexGrid1;
    ProgressSink& progress = r.Progress();
    vb::HourglassGuard hourglass;
    report::PhaseTimer timer(QStringLiteral("page queries"));
    try {
        // Select list in column order 1, 2, 3, ...; the first missing number ends it.
        QString sql = QStringLiteral("SELECT ");
        int order = 1;
        for (bool added = true; added;) {
            added = false;
            for (int i = 1; i <= r.gDimensions.Count(); ++i) {
                const FieldInfo& f = r.gDimensions(i);
                if (f.Displayed && f.Divisor == order) {
                    sql += f.FName + QStringLiteral(", ");
                    ++order;
                    added = true;
                }
            }
        }
        if (r.gHasClipDet) sql += kClipDet + QStringLiteral(", ");
        sql.chop(2);
        sql += QStringLiteral(" from ") + ado::TableName(r.gDataTable) + QStringLiteral(" WHERE 1=1 ");
        const ValueLists& lists = r.FieldLists();
        for (int i = 1; i <= lists.UBound(); ++i) {
            if (!lists.IsLoaded(i) || !IsFilteredList(lists(i))) continue;
            sql += DetailFilterTerm(r, i);
        }
        int displayed = 0;
        for (const FieldInfo& f : r.gDimensions)
            if (f.Displayed) ++displayed;
        sql += QStringLiteral(" ORDER BY ");
        for (int k = 1; k <= displayed; ++k)
            sql += QString::number(k) + QStringLiteral(", ");
        sql.chop(2);

        if (!r.gRsData || !r.gConn) vb::Raise(vb::err::ObjectRequired);
        if (r.gRsData->State() == ado::adStateOpen) r.gRsData->Close();
        r.gRsData->Open(sql, r.gConn.get(), ado::adOpenStatic, ado::adLockReadOnly);
        ado::Recordset& rs = *r.gRsData;
        ado::Fields& fields = rs.Fields();
        const int fieldCount = fields.Count();

        timer.Start(QStringLiteral("grid build"));
        grid.SetRedraw(false);
        grid.Clear();
        grid.SetRows(int(rs.RecordCount()) + 1);
        // Fresh columns: nothing of the build before (formats, tags) stays behind.
        grid.SetCols(std::min(grid.Cols(), 1));
        grid.SetCols(fieldCount + 1);
        grid.SetColHidden(-1, false);
        for (int c = 0; c < grid.Cols(); ++c)
            grid.SetMergeCol(c, false);
        grid.SetFixedRows(1);
        grid.SetFixedCols(1);

        // Each field's layout entry, its column settings and header.
        std::vector<int> entry(size_t(fieldCount), 0);
        const int headed = r.gHasClipDet ? fieldCount - 1 : fieldCount;
        for (int f = 0; f < fieldCount; ++f) {
            entry[size_t(f)] = FindDimensionByName(fields.Item(f).Name());
            if (f >= headed) continue;
            const FieldInfo& info = r.gDimensions(entry[size_t(f)]);
            const QString& type = info.FType;
            if (type == QLatin1String("N")) {
                grid.SetColAlignment(f + 1, flexgrid::AlignRightTop);
                grid.SetColFormat(f + 1, NumberColumnFormat(info));
            } else if (type == QLatin1String("R")) {
                grid.SetColAlignment(f + 1, flexgrid::AlignRightTop);
            } else if (type == QLatin1String("D") || type == QLatin1String("C")) {
                grid.SetColAlignment(f + 1, flexgrid::AlignCenterTop);
            } else if (type == QLatin1String("L")) {
                grid.SetColAlignment(f + 1, flexgrid::AlignLeftTop);
            }
            grid.SetTextMatrix(0, f + 1, r.FieldLists()(entry[size_t(f)]).List(0));
        }

        const int clipField = r.gHasClipDet ? fields.IndexOf(kClipDet) : -1;
        const int adTypeField = r.gHasClipDet ? fields.IndexOf(QStringLiteral("AD_TYPE")) : -1;
        const int records = int(rs.RecordCount());
        progress.SetValue(0);
        progress.SetMax(grid.Rows());
        grid.SetRow(0);

        // The clip files of the records, found on a thread of their own while the
        // cells are written: the record set is read, not moved, by both.
        std::vector<std::pair<int, QString>> clips; // record position, its clip file
        std::exception_ptr clipFailure;
        std::thread clipThread;
        if (clipField >= 0) {
            clipThread = std::thread([&] {
                try {
                    ClipFiles clipFiles(r.gDataFolder);
                    const ado::Field& field = fields.Item(clipField);
                    for (int p = 0; p < records; ++p) {
                        const QString clip = vb::Trim(field.ValueAt(p).toString());
                        if (clip.isEmpty()) continue;
                        QString file = clipFiles.Resolve(clip);
                        if (!file.isEmpty()) clips.emplace_back(p, std::move(file));
                    }
                } catch (...) {
                    clipFailure = std::current_exception();
                }
            });
        }
        // The cell texts, column by column on threads of their own, each made once
        // per distinct stored value of its field.
        std::vector<CellTexts> texts;
        std::vector<int> cols;
        for (int f = 0; f < fieldCount; ++f) {
            texts.emplace_back(r.gDimensions(entry[size_t(f)]).FType, grid.ColFormat(f + 1));
            cols.push_back(f + 1);
        }
        std::exception_ptr fillFailure;
        try {
            grid.FillColumns(1, records, cols, [&](int row, int col) -> const QString& {
                return texts[size_t(col - 1)].At(fields.Item(col - 1), row - 1);
            });
        } catch (...) {
            fillFailure = std::current_exception();
        }
        if (clipThread.joinable()) clipThread.join();
        if (fillFailure) std::rethrow_exception(fillFailure);
        if (clipFailure) std::rethrow_exception(clipFailure);
        const QImage& clipPicture = ClipPicture();
        for (const auto& [p, file] : clips) {
            const int row = p + 1;
            if (adTypeField >= 0 && texts[size_t(adTypeField)].HasValueText(
                                        fields.Item(adTypeField), p, grid.TextMatrix(row, adTypeField + 1)))
                grid.SetCellPicture(row, adTypeField + 1, clipPicture, flexgrid::PicAlignRightCenter);
            grid.SetCellData(row, 0, file);
        }
        // As after reading every record: the last row current, the record set at its end.
        const int row = records;
        if (row > 0) {
            grid.SetRow(row);
            progress.SetValue(row);
            rs.MoveLast();
            rs.MoveNext();
        }
        progress.SetValue(0);
        grid.SetRows(row + 1);
        if (r.gHasClipDet) grid.SetColHidden(grid.Cols() - 1, true);
        // The columns are sized once, after the subtotal rows: sizing them here
        // as well would only be overwritten.

        timer.Start(QStringLiteral("finishing passes"));
        int groups = 0;
        for (const FieldInfo& f : r.gDimensions)
            if (f.Displayed) groups = std::max(groups, int(f.Level));
        for (int level = 1; level <= groups; ++level) {
            grid.SetMergeCol(level, true);
            for (const FieldInfo& f : r.gDimensions) {
                if (!f.Displayed || f.FType != QLatin1String("N")) continue;
                grid.Subtotal(flexgrid::SubtotalSum, level, f.Divisor, VariableNumberFormat(f.FLen, f.FDec),
                              std::nullopt, SubtotalColor(level), false);
            }
        }
        if (grid.Cols() > grid.FixedCols()) grid.AutoSize(grid.FixedCols(), grid.Cols() - 1);
        grid.SetOutlineCol(groups);
        ScrollToTop(grid);
        grid.SetRedraw(true);
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description);
        grid.SetRedraw(true);
    }
}

} // namespace engine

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

} // namespace

namespace engine {

QString GetFilterValueList(ReportGrid& r, std::int16_t field) {
    const FieldInfo& dim = r.gDimensions(field);
    const int type = FieldType(r, dim);
    const ValueList& list = r.FieldLists()(field);
    QStringList literals;
    for (int i = 1; i < list.ListCount(); ++i) {
        const QString item = list.List(i);
        if (ado::IsTextType(type)) {
            literals << ado::TextLiteral(item, ado::Quote::Single);
        } else if (ado::IsDateType(type)) {
            const QDate date = vb::ParseDate(item);
            literals << (date.isValid() ? ado::DateLiteral(date, ado::DbKind::FoxPro)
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
                literals << ado::LogicalLiteral(true, ado::DbKind::FoxPro);
            else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                literals << ado::LogicalLiteral(false, ado::DbKind::FoxPro);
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
        ClipFiles clipFiles(r.gDataFolder);
        if (rs.RecordCount() > 0) rs.MoveFirst();
        progress.SetValue(0);
        progress.SetMax(grid.Rows());
        grid.SetRow(0);
        int row = 0;
        for (; !rs.Eof(); rs.MoveNext()) {
            ++row;
            grid.SetRow(row);
            progress.SetValue(row);
            QString clipFile;
            if (clipField >= 0) {
                const QString clip = vb::Trim(fields.Item(clipField).Value().toString());
                if (!clip.isEmpty()) clipFile = clipFiles.Resolve(clip);
            }
            for (int f = 0; f < fieldCount; ++f) {
                const QVariant value = fields.Item(f).Value();
                const QString& type = r.gDimensions(entry[size_t(f)]).FType;
                if (f == adTypeField && !clipFile.isEmpty() && !vb::Trim(value.toString()).isEmpty())
                    grid.SetCellPicture(row, f + 1, ClipPicture(), flexgrid::PicAlignRightCenter);
                QString text;
                if (type == QLatin1String("N"))
                    text = vb::Format(value.toDouble(), grid.ColFormat(f + 1));
                else if (type == QLatin1String("D"))
                    text = value.isNull() ? QString()
                           : value.typeId() == QMetaType::QDateTime
                               ? vb::Format(value.toDateTime(), QStringLiteral("dd/mm/yyyy"))
                               : vb::Format(value.toDate(), QStringLiteral("dd/mm/yyyy"));
                else
                    text = vb::Trim(vb::CStr(value));
                grid.SetTextMatrix(row, f + 1, text);
            }
            if (!clipFile.isEmpty()) grid.SetCellData(row, 0, clipFile);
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

// The small shared routines of the shared module: temporary folder, opening a
// document, title alignment, month and weekday names, the recycle bin, the
// field lookups, the detail column order and the dimension value checks.

#include "report/PublicModule.h"

#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Shell.h"
#include "platform/os/TempFolders.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "report/LayoutRules.h"
#include "report/NumberedError.h"
#include "report/PhaseTimes.h"
#include "report/ValueList.h"

#include <algorithm>
#include <climits>

QString GetTempFolder() {
    return os::GetTempFolder();
}

QString ShellErrorMessage(int shellResult) {
    // Numbers shown as "shell result - 2147220456" are signed 32-bit values.
    auto objectError = [shellResult] { return QString::number(qint64(shellResult) - 2147220456LL); };
    QString number;
    QString text;
    switch (shellResult) {
    case 0:
    case 8:
        number = QStringLiteral("7");
        text = QStringLiteral("Out of memory");
        break;
    case 2:
        number = QStringLiteral("53");
        text = QStringLiteral("File not found");
        break;
    case 3:
        number = QStringLiteral("76");
        text = QStringLiteral("Path not found");
        break;
    case 5:
        number = QStringLiteral("75");
        text = QStringLiteral("Path/file access error");
        break;
    case 11:
        number = objectError();
        text = QStringLiteral("The executable file is invalid or corrupt");
        break;
    case 26:
        number = QStringLiteral("75");
        text = QStringLiteral("A sharing violation occurred.");
        break;
    case 27:
        number = objectError();
        text = QStringLiteral("This file type does not have a valid file association.");
        break;
    case 28:
        number = QStringLiteral("286");
        text = QStringLiteral("The file could not be opened due to time out. Please try again in a moment.");
        break;
    case 29:
        number = QStringLiteral("285");
        text = QStringLiteral(
            "The file could not be opened because the DDE transaction failed. Please try again in a moment.");
        break;
    case 30:
        number = QStringLiteral("285");
        text = QStringLiteral("The file could not be opened because the target application is busy. Please "
                              "try again in a moment.");
        break;
    case 31:
        number = objectError();
        text = QStringLiteral("No application is associated with this file type.");
        break;
    case 32:
        number = QStringLiteral("48");
        text = QStringLiteral("The specified dynamic-link library was not found.");
        break;
    default:
        number = objectError();
        text = QStringLiteral("An error occurred whilst trying to open or print the selected file.");
        break;
    }
    return QStringLiteral("Error ") + number + QStringLiteral("\r\n") + text;
}

bool ShellOpen(const QString& filePath, std::int32_t showState, const QString& parameters,
               const QString& workingFolder, const QString& operation, std::int32_t ownerWindow) {
    // The desktop's handler opens documents only: no parameters, folders or show
    // states reach a program, and a file that would run as one is refused.
    Q_UNUSED(showState);
    Q_UNUSED(parameters);
    Q_UNUSED(workingFolder);
    Q_UNUSED(operation);
    Q_UNUSED(ownerWindow);
    int result = os::OpenDocument(filePath);
    if (result > 32 || result < 0) return true;
    vb::MsgBox(ShellErrorMessage(result), vb::vbOKOnly);
    return false;
}

std::int16_t HeaderAlignment(const QString& alignedTitle) {
    if (alignedTitle.isEmpty() || alignedTitle == QLatin1String("||")) return 6;
    if (alignedTitle.startsWith(QLatin1Char('|')))
        return alignedTitle.startsWith(QLatin1String("||")) ? 8 : 7;
    return 6;
}

QString MonthAbbrev(std::int16_t month) {
    return month >= 1 && month <= 12 ? vb::MonthAbbrevName(month) : QStringLiteral("Others");
}

QString MonthNumber(const QString& monthName) {
    QDate date = vb::ParseDate(QStringLiteral("01/") + monthName);
    return date.isValid() ? QString::number(date.month()) : QString();
}

QString WeekdayAbbrev(std::int16_t weekday) {
    return weekday >= 1 && weekday <= 7 ? vb::WeekdayAbbrevName(weekday) : QStringLiteral("Others");
}

QString WeekdayNumber(const QString& weekdayName) {
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Others"};
    for (int i = 0; i < 8; ++i)
        if (weekdayName == QLatin1String(names[i])) return QString::number(i + 1);
    return {};
}

bool SendToRecycleBin(const QString& filePath, bool askFirst) {
    try {
        if (askFirst) {
            QString prompt = QStringLiteral("Are you sure you want to send '") + os::GetBaseName(filePath) +
                             QStringLiteral(".") + os::GetExtensionName(filePath) +
                             QStringLiteral("' to the Recycle Bin ?");
            if (vb::MsgBox(prompt, vb::vbYesNo, QStringLiteral("Confirm File Delete")) != vb::vbYes)
                return false;
        }
        return os::MoveToTrash(filePath);
    } catch (const vb::VbError& e) {
        vb::MsgBox(QStringLiteral("Error ") + e.Description, vb::vbOKOnly);
        return false;
    }
}

namespace {
template <class Member> std::int16_t findIndex(const FieldArray& fields, const QString& text, Member member) {
    if (!fields.IsAllocated()) vb::Raise(vb::err::SubscriptOutOfRange);
    for (int i = 1; i <= fields.UBound(); ++i)
        if (vb::EqualsText(fields(i).*member, text)) return std::int16_t(i);
    return 0;
}
} // namespace

std::int16_t FindDimensionByDesc(const QString& caption) {
    return findIndex(gDimensions, caption, &FieldInfo::FDesc);
}

std::int16_t FindDimensionByName(const QString& fieldName) {
    return findIndex(gDimensions, fieldName, &FieldInfo::FName);
}

std::int16_t VariableLevelByDesc(const QString& caption) {
    std::int16_t i = findIndex(gVariables, caption, &FieldInfo::FDesc);
    return i == 0 ? 0 : gVariables(i).Level;
}

std::int16_t VariableLevelByName(const QString& fieldName) {
    std::int16_t i = findIndex(gVariables, fieldName, &FieldInfo::FName);
    return i == 0 ? 0 : gVariables(i).Level;
}

bool ValidateDimensionValue(const QString& value, const QString& kind) {
    const bool column = kind == QLatin1String("C");
    const QString head = QStringLiteral("Dimension unfit for column \r\ncontaining invalid character (");
    QString message;
    if (column && value.contains(QLatin1Char(',')))
        message = head + QStringLiteral(",)");
    else if (column && value.contains(QLatin1Char(';')))
        message = head + QStringLiteral(";)");
    else if (column && value.contains(QLatin1Char(':')))
        message = head + QStringLiteral(":)");
    else if (value.contains(QLatin1Char('"')))
        message = QStringLiteral("Dimension unfit for ") +
                  (column ? QStringLiteral("column") : QStringLiteral("row")) +
                  QStringLiteral("\r\ncontaining invalid character (\")");
    else if (column && value.contains(QLatin1Char('|')))
        message = head + QStringLiteral("|)");
    if (message.isEmpty()) return true;
    vb::MsgBox(message, vb::vbOKOnly);
    return false;
}

bool CheckDimensionValues(const ValueLists& lists, std::int16_t index, const QString& kind) {
    report::PhaseTimer timer(QStringLiteral("value lists")); // the probe's --time reports it
    bool result = true;
    ado::Recordset rs;
    try {
        const ValueList& list = lists(index);
        if (IsFilteredList(list)) {
            for (int i = 1; i < list.ListCount(); ++i) {
                if (!ValidateDimensionValue(list.List(i), kind)) {
                    result = false;
                    break;
                }
            }
        } else if (kind == QLatin1String("C")) {
            const QString name = gDimensions(index).FName;
            CheckFieldName(name);
            rs.Open(QStringLiteral("SELECT DISTINCT ") + name + QStringLiteral(" FROM ") +
                        ado::TableName(gDataTable),
                    gConn.get(), ado::adOpenForwardOnly, ado::adLockReadOnly);
            for (; !rs.Eof(); rs.MoveNext()) {
                if (!ValidateDimensionValue(vb::CStr(rs.Fields().Item(0).Value()), kind)) {
                    result = false;
                    break;
                }
            }
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbOKOnly);
    }
    try {
        if (rs.State() == ado::adStateOpen) rs.Close();
    } catch (const vb::VbError&) {
    }
    return result;
}

namespace {
QString valueText(const QVariant& value, const QString& name, const QString& type) {
    if (value.isNull() || !value.isValid()) return {};
    if (type != QLatin1String("N")) return vb::CStr(value);
    const double d = value.toDouble();
    if (name == QLatin1String("MONTH")) return MonthAbbrev(vb::CInt(d));
    if (name == QLatin1String("WEEKDAY")) return WeekdayAbbrev(vb::CInt(d));
    if (name == QLatin1String("DURATION") && d == 0) return QStringLiteral("Others");
    return vb::CStr(d);
}
} // namespace

QStringList DistinctValueTexts(const QString& name, const QString& type, long* records) {
    CheckFieldName(name);
    ado::Recordset rs;
    rs.Open(QStringLiteral("SELECT DISTINCT ") + name + QStringLiteral(" FROM ") +
                ado::TableName(gDataTable) + QStringLiteral(" ORDER BY 1"),
            gConn.get(), ado::adOpenStatic, ado::adLockReadOnly);
    QStringList texts;
    const long count = rs.RecordCount();
    if (records) *records = count;
    const bool named =
        type == QLatin1String("N") && (name == QLatin1String("MONTH") || name == QLatin1String("WEEKDAY"));
    bool others = false;
    if (count > 0) {
        texts.reserve(int(count));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            QString text = valueText(rs.Fields().Item(0).Value(), name, type);
            // Months and weekdays out of range all read "Others": the list holds it once.
            if (named && text == QLatin1String("Others")) {
                if (others) continue;
                others = true;
            }
            texts.push_back(std::move(text));
        }
    }
    rs.Close();
    return texts;
}

void FillFieldValues(ValueLists& lists, int index, const QString& name, const QString& type) {
    report::PhaseTimer timer(QStringLiteral("value lists")); // the probe's --time reports it
    try {
        ValueList& list = lists(index);
        long records = 0;
        const QStringList texts = DistinctValueTexts(name, type, &records);
        if (records == 1) {
            // The one value takes the caption's place: the list holds just that item.
            list.RemoveItem(0);
            list.AddItem(QString());
            list.ListIndex = 0;
            list.SetList(0, texts.value(0));
        } else {
            for (const QString& text : texts)
                list.AddItem(text);
        }
    } catch (const vb::VbError& e) {
        ShowNumberedError(e);
    }
}

std::vector<int> DetailColumnOrder(const FieldArray& fields) {
    std::vector<int> order;
    for (int i = 1; i <= fields.Count(); ++i)
        if (fields(i).Displayed) order.push_back(i);
    // Numbered columns first by number, then the unnumbered ones; ties keep reading order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        auto key = [&](int i) { return fields(i).Divisor > 0 ? int(fields(i).Divisor) : INT_MAX; };
        return key(a) < key(b);
    });
    return order;
}

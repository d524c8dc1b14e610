// Loading the open layout table into the field arrays and the value lists, the
// settings file, and the checks of dimension values.

#include "frame/MDIForm1.h"
#include "frame/ProgramFolder.h"
#include "frame/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlText.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "report/LayoutRules.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"

#include <QFile>
#include <algorithm>

namespace {

// A number column of the layout table as the 16-bit value the arrays keep. An
// empty value reads 0, as the layout tables' driver gives it.
std::int16_t intValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return 0;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
    if (v.typeId() == QMetaType::QString) {
        const QString text = vb::Trim(v.toString());
        if (text.isEmpty()) return 0;
        double d = 0;
        if (!vb::TryParseNumber(text, d)) vb::Raise(vb::err::TypeMismatch);
        return vb::CInt(d);
    }
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok) vb::Raise(vb::err::TypeMismatch);
    return vb::CInt(d);
}

bool boolValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = vb::UCase(vb::Trim(v.toString()));
        return t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("TRUE");
    }
    return v.toBool();
}

QString textValue(const ado::Recordset& rs, const QString& column) {
    return vb::CStr(rs.Fields().Item(column).Value());
}

QVariant columnValue(const ado::Recordset& rs, const QString& column) {
    return rs.Fields().Item(column).Value();
}

void setButtons(Toolbar& toolbar, std::initializer_list<const char*> keys, bool visible) {
    for (const char* key : keys)
        toolbar.SetVisible(QString::fromLatin1(key), visible);
}

} // namespace

bool frmMain::LoadStructure() {
    MDIForm1& mdi = MDIForm1::Default();
    try {
        mLayoutCaption = gDbKind == QLatin1String("Access") ? gStructFile : os::GetBaseName(gStructFile);
        mLayoutCaption.replace(QLatin1Char('_'), QLatin1Char(' '));
        Caption = mLayoutCaption;
        mdi.SetCaption(mLayoutCaption);
        emit changed();

        for (int i = mdi.cmbField.UBound(); i >= 1; --i) {
            if (!mdi.cmbField.IsLoaded(i)) continue;
            mdi.cmbField(i).Visible = false;
            mdi.cmbField.Unload(i);
        }

        gDimensions.Erase();
        gVariables.Erase();
        std::vector<FieldInfo> variables;
        int displayed = 0;
        int titleColumn = -1;
        for (int c = 0; c < gRsStruct->Fields().Count(); ++c)
            if (vb::EqualsText(vb::Trim(gRsStruct->Fields().Item(c).Name()), QStringLiteral("TITLE")))
                titleColumn = c;

        const ado::Recordset& rs = *gRsStruct;
        gRsStruct->MoveFirst();
        bool first = true;
        while (!gRsStruct->Eof()) {
            if (first && titleColumn >= 0) {
                const QString title = vb::CStr(rs.Fields().Item(titleColumn).Value());
                if (!title.isEmpty()) mReportTitle = vb::Trim(title);
            }
            first = false;

            auto newDimension = [&](FieldInfo f) {
                gDimensions.Append(std::move(f));
                const int index = gDimensions.UBound();
                mdi.cmbField.Load(index);
                ValueList& list = mdi.cmbField(index);
                list.Visible = false;
                list.AddItem(gDimensions(index).FDesc);
                return index;
            };

            if (gIsDtr) {
                FieldInfo f;
                f.FDesc = vb::Trim(textValue(rs, QStringLiteral("FDesc")));
                f.FName = vb::UCase(vb::Trim(textValue(rs, QStringLiteral("FName"))));
                CheckFieldName(f.FName);
                f.FType = vb::UCase(vb::Trim(textValue(rs, QStringLiteral("FType"))));
                f.FLen = intValue(columnValue(rs, QStringLiteral("FLen")));
                f.FDec = intValue(columnValue(rs, QStringLiteral("FDec")));
                f.Level = intValue(columnValue(rs, QStringLiteral("Level")));
                f.Displayed = boolValue(columnValue(rs, QStringLiteral("Displayed")));
                if (f.FName == QLatin1String("CLIPDET")) {
                    gHasClipDet = true;
                    f.Displayed = false;
                }
                if (f.Displayed) {
                    ++displayed;
                    const std::int16_t stored = intValue(columnValue(rs, QStringLiteral("Divisor")));
                    f.Divisor = stored > 0 ? stored : std::int16_t(displayed);
                }
                newDimension(std::move(f));
            } else {
                const QString layout = vb::Trim(textValue(rs, QStringLiteral("Layout")));
                const QString type = vb::UCase(vb::Trim(textValue(rs, QStringLiteral("FType"))));
                if (!layout.isEmpty()) {
                    FieldInfo f;
                    f.FDesc = vb::Trim(textValue(rs, QStringLiteral("FDesc")));
                    f.FName = vb::UCase(vb::Trim(textValue(rs, QStringLiteral("FName"))));
                    CheckFieldName(f.FName);
                    f.FType = type;
                    f.FLen = intValue(columnValue(rs, QStringLiteral("FLen")));
                    f.FDec = intValue(columnValue(rs, QStringLiteral("FDec")));
                    f.Layout = vb::UCase(layout);
                    f.Level = intValue(columnValue(rs, QStringLiteral("Level")));
                    f.ShowTotal = boolValue(columnValue(rs, QStringLiteral("ShowTotal")));
                    if (f.Layout == QLatin1String("R") || f.Layout == QLatin1String("C"))
                        CheckColumnCaption(f.FDesc);
                    const QString axis = f.Layout;
                    const QString name = f.FName;
                    const int index = newDimension(std::move(f));
                    if (axis == QLatin1String("R") || axis == QLatin1String("C"))
                        FillFieldValues(std::int16_t(index), name, type);
                    if (type == QLatin1String("N") && name == QLatin1String("MONTH"))
                        mdi.cmbField(index).Tag = QStringLiteral("MonthStrRev");
                    else if (type == QLatin1String("N") && name == QLatin1String("WEEKDAY"))
                        mdi.cmbField(index).Tag = QStringLiteral("WeekDayStrRev");
                } else if (type == QLatin1String("N")) {
                    FieldInfo v;
                    v.FDesc = vb::Trim(textValue(rs, QStringLiteral("FDesc")));
                    v.FName = vb::UCase(vb::Trim(textValue(rs, QStringLiteral("FName"))));
                    CheckFieldName(v.FName);
                    v.FLen = intValue(columnValue(rs, QStringLiteral("FLen")));
                    v.FDec = intValue(columnValue(rs, QStringLiteral("FDec")));
                    v.Layout = VariableNumberFormat(v.FLen, v.FDec);
                    v.Level = intValue(columnValue(rs, QStringLiteral("Level")));
                    v.Title = textValue(rs, QStringLiteral("Title"));
                    v.Divisor = intValue(columnValue(rs, QStringLiteral("Divisor")));
                    v.ShowTotal = boolValue(columnValue(rs, QStringLiteral("ShowTotal")));
                    variables.push_back(std::move(v));
                }
            }
            gRsStruct->MoveNext();
        }

        if (gDimensions.Count() == 0 || (!gIsDtr && variables.empty())) {
            vb::MsgBox(QStringLiteral("Unauthorized execution. Can't continue!"), vb::vbCritical);
            CloseReport();
            if (IsLoaded()) Unload();
            EndProgram();
        }

        mdi.Picture2Visible = false;
        Toolbar& tb = mdi.Toolbar1;
        if (!gIsDtr) {
            VSFlexGrid1.SetMergeCells(flexgrid::MergeCrossTab);
            setButtons(tb, {"graph2D", "graph3D", "report", "sep30", "changeLayout", "saveas"}, true);
            setButtons(tb, {"export2"}, false);
            // Displayed measures by level 1, 2, 3, ... up to the first level none has; then the unused ones.
            for (int level = 1;; ++level) {
                auto it = std::find_if(variables.begin(), variables.end(),
                                       [level](const FieldInfo& v) { return v.Level == level; });
                if (it == variables.end()) break;
                gVariables.Append(*it);
            }
            for (const FieldInfo& v : variables) {
                if (v.Level != 0) continue;
                FieldInfo unused = v;
                unused.ShowTotal = false;
                gVariables.Append(std::move(unused));
            }
        } else {
            // Column numbers with gaps or repeats would lose columns: number them 1, 2, 3, ...
            // in the order the stored numbers give, equal numbers in reading order.
            const std::vector<int> order = DetailColumnOrder(gDimensions);
            for (size_t k = 0; k < order.size(); ++k)
                gDimensions(order[k]).Divisor = std::int16_t(k + 1);
            VSFlexGrid1.SetMergeCells(flexgrid::MergeDetailList);
            setButtons(tb, {"graph2D", "graph3D", "report", "sep30"}, false);
            setButtons(tb, {"changeLayout", "saveas", "export2"}, true);
        }

        mFirstActivate = false;
        ApplyToolbarSettings();
        FitGridToWindow();
        return true;
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        return false;
    }
}

void frmMain::ApplyToolbarSettings() {
    const QString path = SettingsFilePath();
    if (!os::FileExists(path)) return;
    Toolbar& toolbar = MDIForm1::Default().Toolbar1;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            vb::Raise(vb::err::PermissionDenied, QStringLiteral("Permission denied: ") + path);
        // The file is plain text in the system code page; the keys are ASCII.
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const ToolbarSettingLine setting = ParseToolbarSettingLine(line);
            if (setting.kind == ToolbarSettingLine::Kind::Key) {
                ToolbarButton* button = toolbar.Find(setting.key);
                if (!button) vb::Raise(35601, QStringLiteral("Element not found"));
                toolbar.SetVisible(setting.key, false);
            } else if (setting.kind == ToolbarSettingLine::Kind::Position) {
                toolbar.Button(setting.position).Visible = false;
                emit toolbar.changed();
            }
        }
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

void frmMain::FillFieldValues(std::int16_t index, const QString& name, const QString& type) {
    ::FillFieldValues(MDIForm1::Default().cmbField, index, name, type);
}

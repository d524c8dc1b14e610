#pragma once
// The Change Layout dialog: offers the layouts of the layouts folder that are
// of the open kind and fit the open data table, and applies the chosen one to
// the same data (OK closes, Apply stays open).

#include "report/WindowHost.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ado {
class Recordset;
}

class frmChangeLayout : public Dialog {
    Q_OBJECT
public:
    static frmChangeLayout& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmChangeLayout"); }

    // --- controls ---
    QString Caption = QStringLiteral("Change Layout");
    QString Label1 = QStringLiteral("Select Layout");
    QStringList lvLayout;      // items: layout base names
    int lvLayoutSelected = -1; // -1: none

    // --- events ---
    void Form_Load() override;
    void cmdOk_Click();
    void cmdApply_Click();
    void cmdCancel_Click();
    void lvLayout_DblClick() { cmdOk_Click(); }
    void lvLayout_ItemClick(int index);
    void lvLayout_BeforeLabelEdit(bool& cancel) { cancel = true; }

    // --- routines ---
    void LoadLayoutList();
    bool LayoutMatchesData(ado::Recordset& layout);
    void ApplyLayout(const QString& name);
};

#pragma once
// The Save As dialog of the "saveas" command: lists the layout tables of the
// open kind in InitDir, proposes a name, refuses one that the folder already
// uses, renames (label edit) and deletes (Delete key) listed layouts. The
// caller reads FileName after the dialog has closed; "" means cancelled.

#include "report/WindowHost.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class frmSaveAs : public Dialog {
    Q_OBJECT
public:
    static frmSaveAs& Default();
    static void ResetDefault(); // Set frmSaveAs = Nothing

    QString FormName() const override { return QStringLiteral("frmSaveAs"); }

    // Sizes in twips: the window opens at this size and cannot be made smaller.
    static constexpr int kMinWidth = 6150;
    static constexpr int kMinHeight = 4035;

    // --- public properties ---
    QString InitDir;
    QString FileName;

    // --- controls ---
    QString Caption = QStringLiteral("Save As");
    struct Item {
        QString Text;     // file name with extension
        QString Size;     // bytes
        QString Type;     // file type description
        QString Modified; // date and time of the last change
        qint64 sizeBytes = 0;
    };
    std::vector<Item> lvFiles;
    int lvFilesSelected = -1;
    bool ReportView = false; // "Details" (true) or "List" (false)
    int SortColumn = -1;
    bool SortDescending = false;
    QString txtFileName;
    int Width = kMinWidth;
    int Height = kMinHeight;

    // --- events ---
    void Form_Load() override;
    void Form_Unload() override;
    bool Form_QueryUnload(UnloadMode mode) override;
    void OptDet_Click();
    void OptList_Click();
    void lvFiles_ColumnClick(int column); // 0 Name, 1 Size, 2 Type, 3 Modified
    void lvFiles_ItemClick(int index);    // also selection by keyboard
    // The edited label; cancel is set when the label goes back to its old text.
    void lvFiles_AfterLabelEdit(int index, const QString& newText, bool& cancel);
    void lvFiles_KeyUp(int keyCode);
    void cmdSave_Click();
    void cmdCancel_Click();

    QString RememberedName() const { return m_remembered; }
    QString Extension() const; // "DTR" or "STR" by the open layout's kind

private:
    void renameLayout(const QString& newText);

    QString m_remembered;
};

// The text of a layout table's size, type and modification time as the list shows them.
QString FileTypeDescription(const QString& fileName);

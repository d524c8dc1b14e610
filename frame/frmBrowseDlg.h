#pragma once
// The folder browser of the "save" command: a prompt, a folder tree and the
// name of the new folder. It hides itself on OK, Cancel and the close box; the
// caller reads SelectedFolder, then unloads and releases it.

#include "report/WindowHost.h"

#include <QString>
#include <memory>

class frmBrowseDlg : public Dialog {
    Q_OBJECT
public:
    static frmBrowseDlg& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmBrowseDlg"); }

    enum class Control { FTV1, txtFolder, cmdOk, cmdCancel };

    // Design size in twips.
    static constexpr int kWidth = 4800;
    static constexpr int kHeight = 5400;

    // --- members the program uses ---
    void SetOwner(Form* owner) { m_owner = owner; }
    Form* Owner() const { return m_owner; }
    // The chosen folder, a '/' unless it ends in one, and the name as typed; "" when none was chosen.
    QString SelectedFolder() const;
    void SetStructFile(const QString& name) { m_defaultName = name; }

    // --- controls ---
    QString Caption = QStringLiteral("Browse For Folder");
    QString labPrompt1 = QStringLiteral("Select the folder where you want to begin the search.");
    QString FTV1_SelectedFolder; // the tree's selection ('/' separators); the view keeps it current
    QString txtFolder;
    int Left = 0, Top = 0; // twips, screen coordinates
    Control ActiveControl = Control::FTV1;

    // --- events ---
    void Form_Load() override;
    void Form_Activate() override;
    bool Form_QueryUnload(UnloadMode mode) override;
    void Form_Unload() override;
    void cmdOk_Click();
    void cmdCancel_Click();
    // The tree reports a new selection; SelectionChanged follows while the flag is clear.
    void FTV1_SelectionChanged(const QString& folder, bool flag);

    // The focus moves to `target`; leaving the name box checks it first. False
    // when the check kept the focus in the box.
    bool SetFocus(Control target);
    // What a mouse click on a button does: the focus moves to it, then it is clicked.
    void ClickOk();
    void ClickCancel();
    // Esc presses the cancel button without moving the focus.
    void PressEscape() { cmdCancel_Click(); }

    // What's This: a right-button mouse-up on the tree or a button remembers it
    // for the pop-up menu; choosing "&What's This?" gives its text and forgets it.
    void RightMouseUp(Control control);
    Control ContextTarget() const { return m_contextTarget; }
    bool HasContextTarget() const { return m_hasContextTarget; }
    QString mnuContextWhatsThis_Click();
    static int WhatsThisHelpID(Control control);
    static QString WhatsThisText(int topic);

signals:
    void SelectionChanged(const QString& folder);

private:
    Form* m_owner = nullptr;
    QString m_chosen;
    bool m_hasChosen = false;
    QString m_defaultName;
    Control m_contextTarget = Control::FTV1;
    bool m_hasContextTarget = false;
};

#pragma once
// The title settings dialog of the preview's Title command: the text, font
// and alignment of the main title and of the sub title. It works on copies of
// the caller's two title records and copies both back on OK; Cancel and the
// close box leave them alone. The caller reads SaveTitle after it has closed.

#include "output/TitleRecord.h"
#include "report/WindowHost.h"

#include <QString>

class frmTitleSettings : public Dialog {
    Q_OBJECT
public:
    static frmTitleSettings& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmTitleSettings"); }

    // The font dialog's flags: screen and printer fonts, with effects.
    static constexpr int kFontFlags = 259;

    // --- public members ---
    // The caller's records, held, not owned; set before the dialog is shown.
    TitleRecord* Title1 = nullptr;
    TitleRecord* Title2 = nullptr;
    bool SaveTitle() const { return m_saveTitle; }

    // --- controls ---
    QString Caption = QStringLiteral("Title Settings");
    QString txtTitle1;
    QString txtTitle1Font;       // shows the face; never read back
    int cmbTitle1Alignment = -1; // position in kTitleAlignments; -1 none
    QString txtTitle2;
    QString txtTitle2Font;
    int cmbTitle2Alignment = -1;
    // The working records the dialog edits.
    TitleRecord CdlgLocalTitle1;
    TitleRecord CdlgLocalTitle2;

    // --- events ---
    // Copies the caller's records and fills the controls from them, once: the
    // dialog becoming active again (after the font dialog) keeps what was typed.
    void Form_Load() override;
    void Form_Unload() override;
    void cmdTitle1Font_Click();
    void cmdTitle2Font_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    bool m_saveTitle = false;
};

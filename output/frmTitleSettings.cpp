#include "output/frmTitleSettings.h"

#include "platform/vb/VbError.h"

#include <memory>

namespace {
std::unique_ptr<frmTitleSettings>& instance() {
    static std::unique_ptr<frmTitleSettings> form;
    return form;
}

void ShowRecord(const TitleRecord& record, QString& text, QString& font, int& alignment) {
    font = record.FontName;
    text = TitleText(record.Tag);
    alignment = TitleAlignmentIndex(record.Tag);
}

void ChooseFont(TitleRecord& record, QString& fontBox) {
    FontDialogRequest request = TitleFontRequest(record, frmTitleSettings::kFontFlags);
    if (CurrentWindowHost().ShowFont(request)) ApplyFontChoice(request, record);
    fontBox = record.FontName;
}

void StoreTitle(int alignment, const QString& text, TitleRecord& record) {
    const QString list = alignment >= 0 && alignment < 3 ? kTitleAlignments[alignment] : QString();
    if (const auto aligned = AlignTitle(text, list)) record.Tag = *aligned;
}
} // namespace

frmTitleSettings& frmTitleSettings::Default() {
    if (!instance()) instance() = std::make_unique<frmTitleSettings>();
    return *instance();
}

void frmTitleSettings::ResetDefault() {
    instance().reset();
}

void frmTitleSettings::Form_Load() {
    if (!Title1 || !Title2) vb::Raise(vb::err::ObjectRequired);
    CopyTitleDialog(*Title1, CdlgLocalTitle1);
    CopyTitleDialog(*Title2, CdlgLocalTitle2);
    ShowRecord(*Title1, txtTitle1, txtTitle1Font, cmbTitle1Alignment);
    ShowRecord(*Title2, txtTitle2, txtTitle2Font, cmbTitle2Alignment);
    m_saveTitle = false;
}

void frmTitleSettings::Form_Unload() {
    Title1 = nullptr;
    Title2 = nullptr;
}

void frmTitleSettings::cmdTitle1Font_Click() {
    ChooseFont(CdlgLocalTitle1, txtTitle1Font);
    emit changed();
}

void frmTitleSettings::cmdTitle2Font_Click() {
    ChooseFont(CdlgLocalTitle2, txtTitle2Font);
    emit changed();
}

void frmTitleSettings::cmdOk_Click() {
    StoreTitle(cmbTitle1Alignment, txtTitle1, CdlgLocalTitle1);
    StoreTitle(cmbTitle2Alignment, txtTitle2, CdlgLocalTitle2);
    if (Title1) CopyTitleDialog(CdlgLocalTitle1, *Title1);
    if (Title2) CopyTitleDialog(CdlgLocalTitle2, *Title2);
    m_saveTitle = true;
    Hide();
}

void frmTitleSettings::cmdCancel_Click() {
    m_saveTitle = false;
    Hide();
}

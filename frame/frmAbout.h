#pragma once
// The about box of the "help" command: title, version, description with the
// maker's contact lines, the link to the maker's web site, and the system
// information tool (a program named by the setting TALLYON_SYSINFO; none by
// default).

#include "report/WindowHost.h"

#include <QString>
#include <memory>

class frmAbout : public Dialog {
    Q_OBJECT
public:
    static frmAbout& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmAbout"); }

    // --- controls ---
    QString Caption;
    QString lblTitle;
    QString lblVersion;
    QString lblDesc;
    QString lblUrl;
    QString lblUrlMousePointer; // the image list key of its pointer
    QString cmdOk = QStringLiteral("OK");
    QString cmdSysInfo = QStringLiteral("System Info...");

    // --- events ---
    void Form_Load() override;
    void cmdOk_Click();
    void cmdSysInfo_Click() { StartSysInfo(); }
    void lblUrl_Click();

    void StartSysInfo();
};

// The maker's lines of the about box.
struct AboutSettings {
    QString description;
    QString address;
    QString phone;
    QString fax;
    QString email;
    QString url;
    QString sysInfoProgram; // "" when no system information tool is configured
};
// The settings in use: the built-in values, the system information tool from TALLYON_SYSINFO.
AboutSettings CurrentAboutSettings();
// "Version " and the program's major, minor and revision numbers.
QString VersionText(int major, int minor, int revision);

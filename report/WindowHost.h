#pragma once
// What the display-free windows ask of the display: showing a dialog modally,
// the file dialogs, ending the program. The Qt layer implements it; tests
// replace it with a scripted one; the headless probe uses NullWindowHost, which
// shows nothing and answers every dialog as its close box would.

#include "report/Forms.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// A modal dialog of the program (frmSaveAs, frmChangeLayout, frmBrowseDlg, frmAbout, ...).
class Dialog : public QObject, public Form {
    Q_OBJECT
public:
    // Why a window is asked to close (the runtime's unload modes).
    enum UnloadMode { vbFormControlMenu = 0, vbFormCode = 1 };

    bool IsLoaded() const { return m_loaded; }
    bool IsShown() const { return m_shown; }

    // Loads the dialog when it is not loaded (an error of its Load goes to the
    // caller and nothing is shown), then shows it modally until it hides or unloads.
    void ShowModal();
    // Loads it without showing it.
    void Load();
    // Ends the modal show; the dialog stays loaded.
    void Hide();
    // Unload: QueryUnload (which may refuse), then the Unload event; ends the modal show.
    void Unload() override;
    // The close box: QueryUnload with vbFormControlMenu, then unload unless refused.
    void CloseBox();

    // Events, for the dialogs to fill in.
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    // Return true to refuse the unload.
    virtual bool Form_QueryUnload(UnloadMode mode) {
        Q_UNUSED(mode);
        return false;
    }
    virtual void Form_Unload() {}

signals:
    // The dialog's contents changed; a view redraws.
    void changed();
    // The modal show ended (hidden or unloaded); a view closes.
    void closed();

private:
    bool m_loaded = false;
    bool m_shown = false;
};

// Unloads a window's default instance and releases it when the scope ends, on
// every way out, so that the next use starts from a fresh window.
template <class Window> struct ReleaseDefaultOnExit {
    ReleaseDefaultOnExit() = default;
    ReleaseDefaultOnExit(const ReleaseDefaultOnExit&) = delete;
    ReleaseDefaultOnExit& operator=(const ReleaseDefaultOnExit&) = delete;
    ~ReleaseDefaultOnExit() {
        Window::Default().Unload();
        Window::ResetDefault();
    }
};

// The open and save dialogs of the common dialog control.
struct FileDialogRequest {
    QString title;
    QString filter;        // "Layout Files (*.dtr;*.str)|*.dtr;*.str"
    QString initialFolder; // '/' separators
    QString fileName;
    QString defaultExtension; // save: added to a name typed without one ("jpg")
};

// The font dialog of the common dialog control: it opens on these values and,
// when the user confirms, the host writes the choice back into them.
struct FontDialogRequest {
    QString name;
    double size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::uint32_t color = 0; // blue-green-red
    // 1 screen fonts, 2 printer fonts, 256 effects (underline, strikethrough and colour offered).
    int flags = 0;
};

// The description of the error that a cancelled common dialog raises.
QString CancelErrorDescription();

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows `dialog` modally and returns when its modal show has ended.
    virtual void ShowModal(Dialog& dialog) = 0;
    // The chosen path, or std::nullopt when the user cancelled.
    virtual std::optional<QString> ShowOpen(const FileDialogRequest& request) = 0;
    // The save dialog, which never asks before replacing a file; the chosen
    // path, or std::nullopt when the user cancelled (or nothing can be shown).
    virtual std::optional<QString> ShowSave(const FileDialogRequest& request) {
        Q_UNUSED(request);
        return std::nullopt;
    }
    // Shows a window that is not modal (an MDI child of the main window: the
    // chart window) in front; its window closes when the form unloads.
    virtual void ShowWindow(Form& window) { Q_UNUSED(window); }
    // Shows the font dialog; true, with `font` holding the choice, when the user
    // confirmed; false, `font` unchanged, when cancelled (also without a display).
    virtual bool ShowFont(FontDialogRequest& font) {
        Q_UNUSED(font);
        return false;
    }
    // Shows the main window with the report window inside it; the report
    // window's first activation (frmMain::Form_Activate) follows from the display.
    virtual void ShowMainWindows() {}
    // Every window closes and the event loop ends.
    virtual void ProgramEnding() {}
    // The report grid gets the keyboard focus (when it is visible).
    virtual void FocusReportGrid() {}
    // The screen's size in twips, for centring dialogs that have no owner.
    virtual QSize ScreenSizeTwips() const { return {15360, 11520}; } // 1024 x 768 at 96 DPI
};

class NullWindowHost : public WindowHost {
public:
    // Nothing is shown: the report window is activated at once (through the
    // activation the frame installs with SetMainWindowActivation).
    void ShowMainWindows() override;
    void ShowModal(Dialog& dialog) override;
    std::optional<QString> ShowOpen(const FileDialogRequest& request) override;
};

// What NullWindowHost::ShowMainWindows runs: the report window's first activation.
void SetMainWindowActivation(std::function<void()> activate);

// The host in use: a NullWindowHost until one is set.
WindowHost& CurrentWindowHost();
// Installs a host (not owned); nullptr restores the null host. Returns the previous one.
WindowHost* SetWindowHost(WindowHost* host);

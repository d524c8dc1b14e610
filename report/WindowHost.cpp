#include "report/WindowHost.h"

#include <functional>

void Dialog::Load() {
    if (m_loaded) return;
    Form_Load(); // a failing Load leaves the dialog unloaded
    m_loaded = true;
    Forms::Add(this);
}

void Dialog::ShowModal() {
    Load();
    if (m_shown) return;
    m_shown = true;
    CurrentWindowHost().ShowModal(*this);
    if (m_shown) { // a host that returned without the dialog closing itself
        m_shown = false;
        emit closed();
    }
}

void Dialog::Hide() {
    if (!m_shown) return;
    m_shown = false;
    emit closed();
}

void Dialog::Unload() {
    if (!m_loaded) return;
    if (Form_QueryUnload(vbFormCode)) return;
    Form_Unload();
    m_loaded = false;
    Forms::Remove(this);
    Hide();
}

void Dialog::CloseBox() {
    if (!m_loaded) return;
    if (Form_QueryUnload(vbFormControlMenu)) return;
    Form_Unload();
    m_loaded = false;
    Forms::Remove(this);
    Hide();
}

QString CancelErrorDescription() {
    return QStringLiteral("Cancel was selected.");
}

namespace {
std::function<void()>& MainActivation() {
    static std::function<void()> activation;
    return activation;
}
} // namespace

void SetMainWindowActivation(std::function<void()> activate) {
    MainActivation() = std::move(activate);
}

void NullWindowHost::ShowMainWindows() {
    if (MainActivation()) MainActivation()();
}

void NullWindowHost::ShowModal(Dialog& dialog) {
    dialog.Form_Activate();
    dialog.CloseBox();
}

std::optional<QString> NullWindowHost::ShowOpen(const FileDialogRequest& request) {
    Q_UNUSED(request);
    return std::nullopt;
}

namespace {
NullWindowHost g_nullHost;
WindowHost* g_host = nullptr;
} // namespace

WindowHost& CurrentWindowHost() {
    return g_host ? *g_host : g_nullHost;
}

WindowHost* SetWindowHost(WindowHost* host) {
    WindowHost* previous = g_host;
    g_host = host;
    return previous;
}

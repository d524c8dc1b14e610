#include "frame/Toolbar.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

Toolbar::Toolbar() {
    using S = ToolbarButton::Style;
    auto add = [this](QString key, QString tip, QString image, S style) {
        ToolbarButton b;
        b.Key = std::move(key);
        b.ToolTipText = std::move(tip);
        b.Image = std::move(image);
        b.Kind = style;
        m_buttons.push_back(std::move(b));
    };
    add("save", "Save Report", "save", S::Button);
    add("open", "Open Report", "open", S::Button);
    add("saveas", "Save Report Layout", "saveas", S::Button);
    add("changeLayout", "Change Report Layout", "changeLayout", S::Button);
    add("sep10", "", "", S::Separator);
    add("preview", "Preview", "preview", S::Button);
    add("sep20", "", "", S::Separator);
    add("criteria", "Report Criteria", "criteria", S::Button);
    add("export", "Export to Excel", "ExportToExcel", S::Button);
    add("export2", "Export to Text", "text", S::Button);
    add("layout", "Define Report Layout", "layout", S::Button);
    add("", "", "", S::Separator);
    add("fmt", "Fixed Format Reports", "fmt", S::DropDown);
    m_buttons.back().MenuKeys = {"fmt1", "fmt2"};
    m_buttons.back().MenuTexts = {"Format1", "Format2"};
    add("sep30", "", "", S::Separator);
    add("report", "Grid", "Grid", S::ButtonGroup);
    m_buttons.back().Value = true;
    add("graph2D", "2D Graph", "graph2D", S::ButtonGroup);
    add("graph3D", "3D Graph", "graph3D", S::ButtonGroup);
    add("sep40", "", "", S::Separator);
    add("help", "Help", "help", S::Button);
}

ToolbarButton& Toolbar::Button(int position) {
    if (position < 1 || position > Count()) vb::Raise(35600, QStringLiteral("Index out of bounds"));
    return m_buttons[size_t(position - 1)];
}

ToolbarButton* Toolbar::Find(const QString& key) {
    if (key.isEmpty()) return nullptr;
    for (auto& b : m_buttons)
        if (b.Key == key) return &b;
    return nullptr;
}

int Toolbar::PositionOf(const QString& key) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (!key.isEmpty() && m_buttons[i].Key == key) return int(i) + 1;
    return 0;
}

void Toolbar::SetVisible(const QString& key, bool visible) {
    if (auto* b = Find(key)) {
        b->Visible = visible;
        emit changed();
    }
}

bool Toolbar::IsVisible(const QString& key) const {
    int position = PositionOf(key);
    return position > 0 && m_buttons[size_t(position - 1)].Visible;
}

void Toolbar::Press(const QString& key) {
    for (auto& b : m_buttons)
        if (b.Kind == ToolbarButton::Style::ButtonGroup) b.Value = b.Key == key;
    emit changed();
}

void Toolbar::Release(const QString& key) {
    if (ToolbarButton* b = Find(key)) {
        b->Value = false;
        emit changed();
    }
}

QString Toolbar::PressedInGroup() const {
    for (const auto& b : m_buttons)
        if (b.Kind == ToolbarButton::Style::ButtonGroup && b.Value) return b.Key;
    return {};
}

ToolbarSettingLine ParseToolbarSettingLine(const QString& line) {
    QString text = line;
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text = vb::Trim(text);
    ToolbarSettingLine out;
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        out.kind = ToolbarSettingLine::Kind::Key;
        out.key = text.mid(1, text.size() - 2);
        return out;
    }
    if (text.isEmpty() || text.size() > 9) return out;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return out;
    out.kind = ToolbarSettingLine::Kind::Position;
    out.position = text.toInt();
    return out;
}

#include "charts/GraphToolbar.h"

namespace charts {

GraphToolbar::GraphToolbar() {
    using S = GraphButton::Style;
    auto add = [this](const char* key, const char* tip, S style, bool in2D, bool in3D, bool pressed = false) {
        m_buttons.push_back(
            {QString::fromLatin1(key), QString::fromLatin1(tip), style, in2D, in3D, true, pressed});
    };
    add("preview", "Preview", S::Button, true, true);
    add("sep10", "", S::Separator, true, true);
    add("export", "Export to JPG", S::Button, true, true);
    add("sep20", "", S::Separator, true, true);
    add("bar", "Bar Chart", S::TypeOption2D, true, false, true);
    add("stack", "Stacked Bar Chart", S::TypeOption2D, true, false);
    add("pie", "Pie Chart", S::TypeOption2D, true, false);
    add("sep30", "", S::Separator, false, false);
    add("3DBar", "Bar", S::TypeOption3D, false, true, true);
    add("3DSurface", "Surface", S::TypeOption3D, false, true);
    add("3DScatter", "Scatter", S::TypeOption3D, false, true);
    add("sep40", "", S::Separator, true, true);
    add("3d", "", S::Check, true, false);
    add("labels", "Show Data Labels (Values)", S::Check, true, true);
}

const GraphButton* GraphToolbar::Find(const QString& key) const {
    for (const GraphButton& button : m_buttons)
        if (button.Key == key) return &button;
    return nullptr;
}

bool GraphToolbar::Value(const QString& key) const {
    const GraphButton* button = Find(key);
    return button && button->Value;
}

void GraphToolbar::Click(const QString& key) {
    const GraphButton* clicked = Find(key);
    if (!clicked) return;
    const GraphButton::Style group = clicked->Kind;
    if (group == GraphButton::Style::Check) {
        for (GraphButton& button : m_buttons)
            if (button.Key == key) button.Value = !button.Value;
    } else if (group == GraphButton::Style::TypeOption2D || group == GraphButton::Style::TypeOption3D) {
        for (GraphButton& button : m_buttons)
            if (button.Kind == group) button.Value = button.Key == key;
    } else {
        return;
    }
    emit changed();
}

void GraphToolbar::ShowMode(bool threeD) {
    for (GraphButton& button : m_buttons)
        button.Visible = threeD ? button.In3D : button.In2D;
    emit changed();
}

} // namespace charts

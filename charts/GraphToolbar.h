#pragma once
// The chart window's toolbar as a model: its buttons by key with their tool
// tips, kinds, the modes that show them and their pressed state. The Qt
// window shows it and reports clicks back.

#include <QObject>
#include <QString>
#include <vector>

namespace charts {

struct GraphButton {
    enum class Style { Button, Separator, TypeOption2D, TypeOption3D, Check };
    QString Key;
    QString ToolTipText;
    Style Kind = Style::Button;
    bool In2D = true; // shown in 2D mode
    bool In3D = true; // shown in 3D mode
    bool Visible = true;
    bool Value = false; // pressed (options and check buttons)
};

class GraphToolbar : public QObject {
    Q_OBJECT
public:
    GraphToolbar();
    int Count() const { return int(m_buttons.size()); }
    const GraphButton& Button(int index) const { return m_buttons[size_t(index)]; } // from 0
    // By key, compared exactly; nullptr when no button has it.
    const GraphButton* Find(const QString& key) const;
    bool Value(const QString& key) const;
    // A click as the toolbar takes it before the window hears of it: an option
    // is pressed and the others of its group released, a check button toggles.
    void Click(const QString& key);
    // Shows the buttons of the mode and hides the others.
    void ShowMode(bool threeD);

signals:
    void changed();

private:
    std::vector<GraphButton> m_buttons;
};

} // namespace charts

#pragma once
// The main window's toolbar as a model: buttons by key and position with their
// tool tips, pictures, styles, visibility and pressed state. The window shows it
// and reports clicks back. The settings file hides buttons by the lines read here.

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

struct ToolbarButton {
    enum class Style { Button, Separator, DropDown, ButtonGroup };
    QString Key; // "" for the keyless separator
    QString ToolTipText;
    QString Image; // key in the image list
    Style Kind = Style::Button;
    bool Visible = true;
    bool Enabled = true;
    bool Value = false;   // pressed (button groups)
    QStringList MenuKeys; // drop-down entries
    QStringList MenuTexts;
};

class Toolbar : public QObject {
    Q_OBJECT
public:
    Toolbar();
    int Count() const { return int(m_buttons.size()); }
    // 1-based position, as the settings file counts.
    ToolbarButton& Button(int position);
    // By key, compared exactly; nullptr when no button has it.
    ToolbarButton* Find(const QString& key);
    int PositionOf(const QString& key) const; // 0 when none

    void SetVisible(const QString& key, bool visible);
    bool IsVisible(const QString& key) const;
    // Presses a button of the report/graph group and releases the others.
    void Press(const QString& key);
    // Releases one button of the group; the others stay as they are.
    void Release(const QString& key);
    QString PressedInGroup() const;

signals:
    void changed();

private:
    std::vector<ToolbarButton> m_buttons;
};

// One line of the settings file: a button key between double quotes, a
// position from 1, or a line that names nothing.
struct ToolbarSettingLine {
    enum class Kind { Nothing, Key, Position };
    Kind kind = Kind::Nothing;
    QString key;
    int position = 0;
};
ToolbarSettingLine ParseToolbarSettingLine(const QString& line);

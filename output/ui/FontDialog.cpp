// The font dialog of the title records: Qt's font chooser (face, size,
// styles, underline and strikethrough) with the colour list of the desktop's
// font dialog below it.

#include "output/ui/PreviewWindows.h"

#include "platform/printer/FontMapping.h"
#include "platform/vb/Rgb.h"
#include "platform/winui/Colors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdlib>

namespace ui {

namespace {

struct NamedColor {
    const char* name;
    int red, green, blue;
};
constexpr NamedColor kColors[] = {
    {"Black", 0, 0, 0},        {"Maroon", 128, 0, 0},    {"Green", 0, 128, 0},  {"Olive", 128, 128, 0},
    {"Navy", 0, 0, 128},       {"Purple", 128, 0, 128},  {"Teal", 0, 128, 128}, {"Gray", 128, 128, 128},
    {"Silver", 192, 192, 192}, {"Red", 255, 0, 0},       {"Lime", 0, 255, 0},   {"Yellow", 255, 255, 0},
    {"Blue", 0, 0, 255},       {"Fuchsia", 255, 0, 255}, {"Aqua", 0, 255, 255}, {"White", 255, 255, 255},
};

constexpr int kEffects = 256;

// The face's own style nearest to the wanted weight and slant: the chooser
// reads a plain font of some faces as their first style (an oblique one).
QFont StartFont(const QString& family, double size, bool bold, bool italic) {
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestDistance = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style) != italic) continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - wanted);
        if (best.isEmpty() || distance < bestDistance ||
            (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    QFont font = best.isEmpty() ? QFont(family) : QFontDatabase::font(family, best, int(size));
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QIcon Swatch(std::uint32_t bgr) {
    QPixmap pixmap(16, 12);
    pixmap.fill(winui::ToQColor(bgr));
    return QIcon(pixmap);
}

} // namespace

bool ChooseFont(FontDialogRequest& font, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto* chooser = new QFontDialog(&dialog);
    chooser->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    chooser->setWindowFlags(Qt::Widget);
    const QString installed = printer::InstalledFamily(font.name);
    QFont start = StartFont(installed, font.size > 0 ? font.size : 8, font.bold, font.italic);
    start.setUnderline(font.underline);
    start.setStrikeOut(font.strikethrough);
    chooser->setCurrentFont(start);

    auto* colors = new QComboBox(&dialog);
    int current = -1;
    for (const NamedColor& c : kColors) {
        const std::uint32_t bgr = vb::RGB(c.red, c.green, c.blue);
        colors->addItem(Swatch(bgr), QString::fromLatin1(c.name), QVariant::fromValue(bgr));
        if (bgr == font.color) current = colors->count() - 1;
    }
    if (current < 0) {
        colors->addItem(Swatch(font.color), QStringLiteral("Custom"), QVariant::fromValue(font.color));
        current = colors->count() - 1;
    }
    colors->setCurrentIndex(current);
    auto* colorRow = new QHBoxLayout;
    auto* colorLabel = new QLabel(QStringLiteral("&Color:"), &dialog);
    colorLabel->setBuddy(colors);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors, 1);
    const bool effects = font.flags & kEffects;
    colorLabel->setVisible(effects);
    colors->setVisible(effects);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(chooser);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;

    const QFont chosen = chooser->currentFont();
    // The face the program named stays when the user kept the face that prints it.
    if (chosen.family() != installed) font.name = chosen.family();
    font.size = chosen.pointSizeF();
    font.bold = chosen.bold();
    font.italic = chosen.italic();
    if (effects) {
        font.underline = chosen.underline();
        font.strikethrough = chosen.strikeOut();
        font.color = colors->currentData().value<std::uint32_t>();
    }
    return true;
}

} // namespace ui

#include "platform/printer/FontMapping.h"

#include <cmath>

namespace printer {

namespace {

struct StandIn {
    const char* named;
    const char* installed;
};

constexpr StandIn kStandIns[] = {
    {"Tahoma", "DejaVu Sans"},
    {"Times New Roman", "Liberation Serif"},
};

} // namespace

QString InstalledFamily(const QString& name) {
    if (name.isEmpty()) return QString::fromLatin1(kStandIns[0].installed);
    for (const auto& s : kStandIns)
        if (name.compare(QLatin1String(s.named), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.installed);
    return name;
}

QFont QtFontFor(const FontSpec& font) {
    QFont f(InstalledFamily(font.name));
    f.setPixelSize(std::max(1, int(std::lround(font.size * 20))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikethrough);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

} // namespace printer

#include "platform/excel/SheetRules.h"

#include "platform/excel/ExcelError.h"

#include <cmath>

namespace excel {

void CheckSheetName(const QString& name, const QStringList& others) {
    if (name.isEmpty()) Fail(QStringLiteral("A worksheet name cannot be blank."));
    if (name.size() > kMaxSheetName)
        Fail(QStringLiteral("The worksheet name \"%1\" is longer than %2 characters.")
                 .arg(name)
                 .arg(kMaxSheetName));
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    for (QChar c : name)
        if (forbidden.contains(c))
            Fail(QStringLiteral("The worksheet name \"%1\" holds the character %2; a worksheet name cannot "
                                "hold any of : \\ / ? * [ ].")
                     .arg(name, c));
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        Fail(QStringLiteral("The worksheet name \"%1\" begins or ends with an apostrophe (').").arg(name));
    for (const QString& other : others)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            Fail(QStringLiteral("The workbook already has a worksheet named \"%1\"; worksheet names are "
                                "compared without regard to case.")
                     .arg(other));
}

std::string ColumnName(int col) {
    std::string name;
    for (; col > 0; col = (col - 1) / 26)
        name.insert(name.begin(), char('A' + (col - 1) % 26));
    return name;
}

std::string CellName(int row, int col) {
    return ColumnName(col) + std::to_string(row);
}

QString QuotedSheetName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

bool IsGeneralFormat(const QString& code) {
    return code.isEmpty() || code.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0;
}

namespace {
bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool lookalikeAt(std::string_view s, std::size_t i) {
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
           isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}
} // namespace

bool HasEscapeLookalike(std::string_view s) {
    for (std::size_t i = s.find("_x"); i != std::string_view::npos; i = s.find("_x", i + 1))
        if (lookalikeAt(s, i)) return true;
    return false;
}

std::string EscapeCellText(std::string_view s, bool controls) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '_' && lookalikeAt(s, i)) {
            out += "_x005F";
        } else if (controls && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += "_x00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
            out.push_back('_');
            continue;
        }
        out.push_back(char(c));
    }
    return out;
}

double ColumnWidthFromTwips(int twips) {
    constexpr double digit = 7, padding = 5;
    const double pixels = std::max(0, twips) / 15.0;
    const double width = pixels <= digit + padding ? pixels / (digit + padding) : (pixels - padding) / digit;
    return std::round(width * 100) / 100;
}

double StoredColumnWidth(double width) {
    constexpr double digit = 7, padding = 5;
    if (width <= 0) return 0;
    const double pixels =
        width < 1 ? int(width * (digit + padding) + 0.5) : int(width * digit + 0.5) + padding;
    return int(pixels / digit * 256.0) / 256.0;
}

namespace {

bool hasScheme(const QString& path) {
    // A scheme is a letter, then letters, digits, '+', '-' or '.', then ':'. One
    // letter before the ':' is a drive.
    const qsizetype colon = path.indexOf(u':');
    if (colon < 2 || !path[0].isLetter() || path[0].unicode() > 0x7F) return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t c = path[i].unicode();
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

void appendEncoded(std::string& out, const QByteArray& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~/:!$&'()*+,;=@").find(char(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

} // namespace

std::string FileLinkTarget(const QString& path) {
    if (path.trimmed().isEmpty()) Fail(QStringLiteral("A link needs the path of a file."));
    if (hasScheme(path))
        Fail(QStringLiteral("The link target \"%1\" is not a file path; links go to files only.").arg(path));
    QString p = path;
    p.replace(u'\\', u'/');
    std::string target;
    if (p.startsWith(QStringLiteral("//"))) {
        target = "file:";
    } else if (p.startsWith(u'/')) {
        target = "file://";
    } else if (p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 0x80) {
        target = "file:///";
    }
    appendEncoded(target, p.toUtf8());
    if (target.size() > std::size_t(kMaxLinkTarget))
        Fail(QStringLiteral(
                 "The link target \"%1\" is longer than the %2 characters a worksheet link can hold.")
                 .arg(path)
                 .arg(kMaxLinkTarget));
    return target;
}

} // namespace excel

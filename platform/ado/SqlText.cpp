#include "platform/ado/SqlText.h"

#include "platform/vb/VbError.h"

#include <QRegularExpression>

namespace ado {

namespace {

QString quoted(const QString& text, QChar quote) {
    QString doubled = text;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

bool isPlainNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString TextLiteral(const QString& text, Quote quote) {
    return quoted(text, quote == Quote::Double ? QLatin1Char('"') : QLatin1Char('\''));
}

QString NumberLiteral(const QString& text, Quote quote) {
    const QString trimmed = text.trimmed();
    return isPlainNumber(trimmed) ? trimmed : TextLiteral(text, quote);
}

QString DateLiteral(const QDate& date, DbKind dialect) {
    if (dialect == DbKind::Access)
        return QLatin1Char('#') + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('#');
    return QStringLiteral("CTOD(") + TextLiteral(date.toString(QStringLiteral("MM/dd/yyyy")), Quote::Single) +
           QLatin1Char(')');
}

QString LogicalLiteral(bool value, DbKind dialect) {
    if (dialect == DbKind::Access) return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral(".T.") : QStringLiteral(".F.");
}

QString BracketedName(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + doubled + QLatin1Char(']');
}

QString ColumnName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch() ? name : BracketedName(name);
}

QString TableName(const QString& table) {
    if (table.contains(QLatin1Char('[')) || table.contains(QLatin1Char(']')))
        vb::Raise(vb::err::BadFileNameOrNumber, QStringLiteral("Bad file name or number: ") + table);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.]*$"));
    return plain.match(table).hasMatch() ? table : BracketedName(table);
}

QString SqliteTextLiteral(const QString& text) {
    return quoted(text, QLatin1Char('\''));
}

QString SqliteName(const QString& name) {
    return quoted(name, QLatin1Char('"'));
}

} // namespace ado

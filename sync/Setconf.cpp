/*
 * Reads NAME=value lines into a hash keyed by upper-case name and answers typed questions about
 * them. Each typed reading goes through value, so a missing name raises an error there instead of
 * giving a default; has is the way to ask first.
 */
#include "sync/Setconf.h"

#include "sync/RecordFields.h"

#include "platform/vb/VbError.h"

#include <QFile>

namespace brevio {

void Setconf::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')) ||
            text.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // A line without "=" or without a name before it is passed over. Only the first "="
        // divides, so A=b=c gives A the value b=c.
        if (eq <= 0) continue;
        set(text.left(eq).trimmed(), text.mid(eq + 1).trimmed());
    }
}

bool Setconf::has(const QString& name) const {
    return m_values.contains(name.toUpper());
}

QString Setconf::value(const QString& name) const {
    auto it = m_values.find(name.toUpper());
    // The dereference below relies on Raise not returning.
    if (it == m_values.end())
        vb::Raise(12, QStringLiteral("Variable '%1' is not found.").arg(name.toUpper()),
                  QStringLiteral("setconf"));
    return *it;
}

void Setconf::set(const QString& name, const QString& value) {
    // A name given twice keeps its last value.
    m_values.insert(name.toUpper(), value);
}

bool Setconf::isTrue(const QString& name) const {
    return value(name).trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

QDate Setconf::date(const QString& name) const {
    return ReadDate(value(name));
}

double Setconf::number(const QString& name) const {
    return ReadNumber(value(name));
}

} // namespace brevio

/*
 * Builds names from the time of day, made distinct by a process-wide last value that callers on
 * several threads can share.
 */
#include "sync/RequestId.h"

#include <QFileInfo>
#include <atomic>

namespace brevio {

QString UniqueName8(const QDateTime& now) {
    static std::atomic<qint64> last{-1};
    qint64 value = qint64(now.time().msecsSinceStartOfDay()) % 100000000;
    qint64 previous = last.load();
    for (;;) {
        // At 09:05:07 the value is 32707000; a second call in that millisecond gives 32707001.
        // After midnight, too, counting goes on from the last value.
        if (value <= previous) value = (previous + 1) % 100000000;
        if (last.compare_exchange_weak(previous, value)) break;
    }
    return QString::number(value).rightJustified(8, QLatin1Char('0'));
}

QString TemporaryBeside(const QString& target, const QDateTime& now) {
    return QFileInfo(target).absolutePath() + QStringLiteral("/PN_") + UniqueName8(now) +
           QStringLiteral(".TMP");
}

QString RequestId(const QDateTime& now) {
    const QTime t = now.time();
    return UniqueName8(now) + now.date().toString(QStringLiteral("yyyyMMdd")) + QString::number(t.hour()) +
           QString::number(t.minute()) + QString::number(t.second());
}

} // namespace brevio

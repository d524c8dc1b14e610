#pragma once
// Names derived from the clock: the 8-character unique name of temporary files,
// those files' names, and the request id that ends every server address.

#include <QDateTime>
#include <QString>

namespace brevio {

// Eight digits from the time of day, never the same twice in a run.
QString UniqueName8(const QDateTime& now);
// The temporary file a download is written to before it replaces `target`:
// "PN_", the unique name and ".TMP", in the target's folder.
QString TemporaryBeside(const QString& target, const QDateTime& now);
// The unique name, the date as yyyymmdd, then the hour, minute and second, each
// without leading zeros (9 h 5 min 7 s gives 957).
QString RequestId(const QDateTime& now);

} // namespace brevio

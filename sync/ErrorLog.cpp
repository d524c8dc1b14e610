/*
 * Remembers where an error arose and appends it to the log as a text block. Routine objects form a
 * stack for each thread, linked through m_outer, and carry the statement last marked. When an
 * exception unwinds them, the first one destroyed saves its place; the handler fetches it with
 * TakeFailurePlace and passes it to ErrorLog::write.
 */
#include "sync/ErrorLog.h"

#include "sync/RecordFields.h"

#include "platform/dbase/CodePage.h"

#include <QFile>
#include <exception>

namespace brevio {
namespace {

thread_local Routine* t_innermost = nullptr;
thread_local FailurePlace t_failure;
// Keeps outer routines from overwriting the place during the same unwinding. It stays set until
// TakeFailurePlace, so a handler must call that before the next error can be recorded.
thread_local bool t_failed = false;

} // namespace

// The exception count at entry is the baseline: a routine started by a destructor during unwinding
// begins at 1, and only a rise to 2 means an error is leaving it.
Routine::Routine(const char* name)
    : m_name(name), m_uncaught(std::uncaught_exceptions()), m_outer(t_innermost) {
    t_innermost = this;
}

Routine::~Routine() {
    // The innermost routine an error leaves is where it happened.
    if (std::uncaught_exceptions() > m_uncaught && !t_failed) {
        t_failure = {QString::fromUtf8(m_name), QString::fromUtf8(m_statement), m_line};
        t_failed = true;
    }
    t_innermost = m_outer;
}

// Keeps the pointer, not a copy, so the text must outlive the routine, as a string literal does.
void Routine::statement(const char* text, int line) {
    if (!t_innermost) return;
    t_innermost->m_statement = text;
    t_innermost->m_line = line;
}

FailurePlace Routine::here() {
    if (!t_innermost) return {};
    return {QString::fromUtf8(t_innermost->m_name), QString::fromUtf8(t_innermost->m_statement),
            t_innermost->m_line};
}

FailurePlace TakeFailurePlace() {
    FailurePlace place = t_failed ? t_failure : FailurePlace{};
    t_failed = false;
    t_failure = {};
    return place;
}

QByteArray ErrorLog::block(const QDateTime& when, std::int32_t number, const QString& message,
                           const FailurePlace& place, const dbase::TextCodec& codec) {
    const QString lines = QStringLiteral("*-- Date & Time  : ") + DateTimeText(when) +
                          QStringLiteral(" ---------*\r\n") + QStringLiteral("*-- Error No     : ") +
                          QString::number(number) + QStringLiteral("\r\n") +
                          QStringLiteral("*-- Error Mess   : ") + message + QStringLiteral("\r\n") +
                          QStringLiteral("*--              : ") + place.statement + QStringLiteral("\r\n") +
                          QStringLiteral("*-- Error Line   : ") + QString::number(place.line) +
                          QStringLiteral("\r\n") + QStringLiteral("*-- Program Name : ") + place.routine +
                          QStringLiteral("\r\n") + QStringLiteral("*-- ") + QString(40, QLatin1Char('*')) +
                          QStringLiteral(" ---*\r\n") + QStringLiteral("\r\n");
    return codec.encode(lines);
}

bool ErrorLog::write(const QDateTime& when, std::int32_t number, const QString& message,
                     const FailurePlace& place, const dbase::TextCodec& codec) const {
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = block(when, number, message, place, codec);
    // The flush brings out write errors still hidden by the file's buffer; a short write also
    // counts as failure.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace brevio

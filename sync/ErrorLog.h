#pragma once
// "Errors.log": the eight-line block Track_Error appends for an error, and the
// places errors come from. A routine names itself with a Routine object and
// marks the statement it is about to run with SYNC_STATEMENT; an error that
// leaves it takes that name, statement and line with it to the handler.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace dbase {
class TextCodec;
}

namespace brevio {

struct FailurePlace {
    QString routine;
    QString statement;
    int line = 0;
};

class Routine {
public:
    explicit Routine(const char* name);
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    static void statement(const char* text, int line);
    // The innermost routine running now, with its statement.
    static FailurePlace here();

private:
    const char* m_name;
    const char* m_statement = "";
    int m_line = 0;
    int m_uncaught;
    Routine* m_outer;
};

#define SYNC_STATEMENT(text) ::brevio::Routine::statement(text, __LINE__)

// Where the last error that left a routine came from; cleared by the call.
FailurePlace TakeFailurePlace();

class ErrorLog {
public:
    static constexpr const char* kFileName = "Errors.log";

    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }

    // Appends the block (creating the file); false when the file cannot be written.
    bool write(const QDateTime& when, std::int32_t number, const QString& message, const FailurePlace& place,
               const dbase::TextCodec& codec) const;
    // The block's bytes.
    static QByteArray block(const QDateTime& when, std::int32_t number, const QString& message,
                            const FailurePlace& place, const dbase::TextCodec& codec);

private:
    QString m_path;
};

} // namespace brevio

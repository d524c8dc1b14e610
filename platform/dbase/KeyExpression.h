#pragma once
// Index key expressions as the tags of a compound index store them, and the
// key bytes they give for a record. Evaluated: field names, UPPER(), LOWER(),
// ALLTRIM(), TRIM(), RTRIM(), LTRIM(), "+" of character values, STR() and
// DTOS() (function names may be cut to four letters, as the runtime allows).
// A few more functions are known by the type of their result only, so that the
// keys of their tags can be read and searched, but not computed. Field names
// longer than ten characters (the long names of a database container) stand
// for the field named by their first ten characters.
//
// Key bytes compare as plain bytes: character keys are the text in the table's
// code page, padded with blanks to the tag's key length; numbers and dates are
// an 8-byte form of the double (the day number for dates) whose byte order is
// the numeric order; an integer field alone gives 4 bytes, big-endian with the
// sign bit flipped.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace dbase {

class DbfTable;
class TextCodec;

enum class KeyKind { Character, Numeric, Integer, Date, Logical, Unknown };

class KeyExpression {
public:
    // Parses `text` against the table's fields; never throws.
    KeyExpression(const QString& text, const DbfTable& schema);
    ~KeyExpression();
    KeyExpression(KeyExpression&&) noexcept;
    KeyExpression& operator=(KeyExpression&&) noexcept;

    const QString& text() const { return m_text; }
    KeyKind kind() const { return m_kind; }
    // True when keys can be computed; otherwise problem() says why not.
    bool evaluable() const { return m_problem.isEmpty(); }
    const QString& problem() const { return m_problem; }
    // Character keys: the longest text the expression gives; others their key size.
    int maxLength() const { return m_maxLength; }
    // True when the length of the text depends on the record (a trimming function).
    bool variableLength() const { return m_variable; }
    // The byte that pads a key whose value is shorter than the key length.
    char padByte() const { return m_kind == KeyKind::Character || m_kind == KeyKind::Unknown ? ' ' : '\0'; }

    // The key of a record given as its bytes, cut or padded to `keyLength`.
    // Requires evaluable().
    QByteArray evaluate(const char* record, int keyLength) const;

    struct Node;

private:
    QString m_text;
    const DbfTable* m_schema = nullptr;
    std::unique_ptr<TextCodec> m_codec;
    std::unique_ptr<Node> m_root;
    std::array<char, 256> m_upper{}, m_lower{}; // the code page's bytes in the other case
    KeyKind m_kind = KeyKind::Unknown;
    int m_maxLength = 0;
    bool m_variable = false;
    QString m_problem;
};

// Key bytes of values, for searching a tag by a value.
QByteArray NumericKey(double value);
QByteArray IntegerKey(std::int32_t value);
QByteArray DateKey(const QDate& date); // an invalid date is the empty date
// Text bytes padded with blanks, or cut, to keyLength.
QByteArray CharacterKey(const QByteArray& text, int keyLength);

} // namespace dbase

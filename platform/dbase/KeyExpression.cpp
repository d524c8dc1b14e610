/*
 * Parses the text of an index expression into a tree of Nodes once, then walks that tree for each
 * record to make a key whose plain byte order is the order of the values. The Parser settles the
 * kind, the greatest length and the first problem found; the Evaluator relies on those checks and
 * does not repeat them. The key functions at the end turn a text, number or date into its final
 * bytes, and evaluate picks one by the kind of the root. A key refers to the table it was parsed
 * against, so that table must outlive it.
 */
#include "platform/dbase/KeyExpression.h"

#include "platform/dbase/Bytes.h"
#include "platform/dbase/CodePage.h"
#include "platform/dbase/DbfTable.h"
#include "platform/vb/Strings.h"

#include <QVariant>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbase {

// One step of the expression; args holds its operands in the order written. A node starts as
// Opaque and Unknown, so one returned early after a failure does not pass for a computed value.
struct KeyExpression::Node {
    enum class Op { Field, Text, Number, Upper, Lower, AllTrim, LTrim, RTrim, Str, Dtos, Concat, Opaque };
    Op op = Op::Opaque;
    KeyKind kind = KeyKind::Unknown;
    // Column number in the schema, -1 until fieldNode has found the column.
    int field = -1;
    QByteArray text;
    double number = 0;
    // Greatest size of the result in bytes. It becomes the key length of a tag that sets none.
    int maxLength = 0;
    // True when the length of the result can differ between records. Trimming sets it, and case
    // changes and joins pass it up: UPPER(TRIM(a)) is variable, UPPER(a) over a plain column is
    // not.
    bool variable = false;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = KeyExpression::Node;
using Op = Node::Op;

// Functions the parser knows, with the shortest form the runtime accepts (four
// letters, or the whole name when it is shorter).
struct Function {
    const char* name;
    Op op;        // Opaque: known by its result type only
    KeyKind kind; // the result's kind
};
// The first match wins in findFunction, so a new name should not share its first four letters with
// another one here; at present no two do.
constexpr Function kFunctions[] = {
    {"UPPER", Op::Upper, KeyKind::Character},   {"ALLTRIM", Op::AllTrim, KeyKind::Character},
    {"LTRIM", Op::LTrim, KeyKind::Character},   {"RTRIM", Op::RTrim, KeyKind::Character},
    {"TRIM", Op::RTrim, KeyKind::Character},    {"STR", Op::Str, KeyKind::Character},
    {"DTOS", Op::Dtos, KeyKind::Character},     {"SUBSTR", Op::Opaque, KeyKind::Character},
    {"LEFT", Op::Opaque, KeyKind::Character},   {"RIGHT", Op::Opaque, KeyKind::Character},
    {"PADR", Op::Opaque, KeyKind::Character},   {"PADL", Op::Opaque, KeyKind::Character},
    {"PADC", Op::Opaque, KeyKind::Character},   {"LOWER", Op::Lower, KeyKind::Character},
    {"PROPER", Op::Opaque, KeyKind::Character}, {"DTOC", Op::Opaque, KeyKind::Character},
    {"TTOC", Op::Opaque, KeyKind::Character},   {"TRANSFORM", Op::Opaque, KeyKind::Character},
    {"CHR", Op::Opaque, KeyKind::Character},    {"SYS", Op::Opaque, KeyKind::Character},
    {"VAL", Op::Opaque, KeyKind::Numeric},      {"YEAR", Op::Opaque, KeyKind::Numeric},
    {"MONTH", Op::Opaque, KeyKind::Numeric},    {"DAY", Op::Opaque, KeyKind::Numeric},
    {"INT", Op::Opaque, KeyKind::Numeric},      {"ROUND", Op::Opaque, KeyKind::Numeric},
    {"LEN", Op::Opaque, KeyKind::Numeric},      {"CTOD", Op::Opaque, KeyKind::Date},
    {"TTOD", Op::Opaque, KeyKind::Date},        {"DELETED", Op::Opaque, KeyKind::Logical},
};

// Ignores case and takes shortened names: "subs" finds SUBSTR, but "SUB" is too short and
// "SUBSTRX" is no beginning of a known name. Returns null when nothing matches.
const Function* findFunction(const QString& name) {
    const QString upper = name.toUpper();
    for (const Function& f : kFunctions) {
        const QString full = QString::fromLatin1(f.name);
        if (upper == full || (upper.size() >= 4 && full.startsWith(upper))) return &f;
    }
    return nullptr;
}

// Recursive descent: parseSum reads terms joined by "+", parseTerm reads one of them, and
// parseCall goes back to parseSum for each argument. Each returns a node even after a failure, so
// callers need no null checks. Text and schema are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const QString& text, const DbfTable& schema) : m_text(text), m_schema(schema) {}

    std::unique_ptr<Node> parse() {
        auto node = parseSum();
        skipBlanks();
        // A complete sum may still leave text behind: in "A B" the field A is read and "B" is
        // reported here.
        if (m_pos < m_text.size()) fail(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_pos)));
        return node;
    }
    const QString& problem() const { return m_problem; }

private:
    // Stops the parse by jumping to the end of the text, where take finds nothing more. Callers on
    // the way out may fail again, but the first message is kept. Places that set m_problem
    // directly let the parse go on, so that kind and length still come out for an expression we
    // cannot compute.
    void fail(const QString& what) {
        if (m_problem.isEmpty()) m_problem = what;
        m_pos = m_text.size();
    }
    void skipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool take(QChar c) {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    std::unique_ptr<Node> parseSum() {
        auto first = parseTerm();
        // A single term is returned as it is, so a Concat node has at least two operands.
        if (!take(QLatin1Char('+'))) return first;
        auto concat = std::make_unique<Node>();
        concat->op = Op::Concat;
        concat->kind = first->kind;
        concat->args.push_back(std::move(first));
        do {
            concat->args.push_back(parseTerm());
        } while (take(QLatin1Char('+')));
        for (const auto& a : concat->args) {
            if (a->kind != KeyKind::Character) {
                // numbers and dates add up in the runtime; we only join texts
                concat->op = Op::Opaque;
                // One operand of unknown kind makes the whole sum unknown; otherwise the kind of
                // the first operand stands, so a date plus a number remains a date.
                concat->kind = a->kind == KeyKind::Unknown ? KeyKind::Unknown : concat->kind;
                if (m_problem.isEmpty()) m_problem = QStringLiteral("\"+\" of values that are not texts");
            }
            // Lengths add up: columns of 10 and 5 bytes give at most 15.
            concat->maxLength += a->maxLength;
            concat->variable = concat->variable || a->variable;
        }
        return concat;
    }

    std::unique_ptr<Node> parseTerm() {
        skipBlanks();
        auto node = std::make_unique<Node>();
        if (m_pos >= m_text.size()) {
            fail(QStringLiteral("the expression ends too early"));
            return node;
        }
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('[')) {
            // A bracket closes with its partner, a quote with itself. There is no escape, so the
            // text ends at the next closing mark.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = m_text.indexOf(close, m_pos + 1);
            if (end < 0) {
                fail(QStringLiteral("a text without its closing quote"));
                return node;
            }
            node->op = Op::Text;
            node->kind = KeyKind::Character;
            // Encoded in the table's code page, because the bytes are joined with raw record
            // bytes. The length therefore counts bytes, not characters.
            node->text = TextCodec(m_schema.codePage()).encode(m_text.mid(m_pos + 1, end - m_pos - 1));
            node->maxLength = int(node->text.size());
            m_pos = end + 1;
            return node;
        }
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            qsizetype start = m_pos++;
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            node->op = Op::Number;
            node->kind = KeyKind::Numeric;
            node->number = m_text.mid(start, m_pos - start).toDouble(&ok);
            node->maxLength = 8;
            if (!ok) fail(QStringLiteral("\"%1\" is not a number").arg(m_text.mid(start, m_pos - start)));
            return node;
        }
        if (!(c.isLetter() || c == QLatin1Char('_'))) {
            fail(QStringLiteral("unexpected \"%1\"").arg(c));
            return node;
        }
        qsizetype start = m_pos;
        while (m_pos < m_text.size() &&
               (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        // take skips blanks first, so "UPPER (name)" is a call too.
        if (take(QLatin1Char('('))) return parseCall(name);
        skipBlanks();
        if (m_pos < m_text.size() &&
            (m_text[m_pos] == QLatin1Char('.') || m_text.mid(m_pos, 2) == QLatin1String("->"))) {
            fail(QStringLiteral("a field of another table (%1)").arg(name));
            return node;
        }
        return fieldNode(name);
    }

    std::unique_ptr<Node> fieldNode(const QString& name) {
        auto node = std::make_unique<Node>();
        int index = m_schema.fieldIndex(name);
        // A longer name is tried again by its first ten characters: "customer_name" finds the
        // column "customer_n".
        if (index < 0 && name.size() > 10) index = m_schema.fieldIndex(name.left(10));
        if (index < 0) {
            fail(QStringLiteral("the table has no field %1").arg(name));
            return node;
        }
        const FieldDef& f = m_schema.field(index);
        node->op = Op::Field;
        node->field = index;
        // The column width holds for texts; the kinds below replace it with the width of their
        // key, 8 bytes for a double and 4 for an integer.
        node->maxLength = f.length;
        switch (f.type) {
        case FieldType::Character:
            node->kind = KeyKind::Character;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Currency:
            node->kind = KeyKind::Numeric;
            node->maxLength = 8;
            break;
        case FieldType::Integer:
            node->kind = KeyKind::Integer;
            node->maxLength = 4;
            break;
        case FieldType::Date:
            node->kind = KeyKind::Date;
            node->maxLength = 8;
            break;
        case FieldType::Logical:
            node->kind = KeyKind::Logical;
            node->maxLength = 1;
            // The kind is still reported, but Opaque and the problem keep the field from being
            // computed.
            node->op = Op::Opaque;
            if (m_problem.isEmpty()) m_problem = QStringLiteral("the logical field %1").arg(f.name);
            break;
        default:
            node->op = Op::Opaque;
            if (m_problem.isEmpty())
                m_problem =
                    QStringLiteral("the field %1 of type %2").arg(f.name, QChar::fromLatin1(char(f.type)));
            break;
        }
        return node;
    }

    // Arguments are parsed before the name is looked up, so with an unknown function around a
    // missing field the message names the field.
    std::unique_ptr<Node> parseCall(const QString& name) {
        auto node = std::make_unique<Node>();
        if (!take(QLatin1Char(')'))) {
            do {
                node->args.push_back(parseSum());
            } while (take(QLatin1Char(',')));
            if (!take(QLatin1Char(')'))) fail(QStringLiteral("%1( without its closing bracket").arg(name));
        }
        const Function* fn = findFunction(name);
        if (!fn) {
            fail(QStringLiteral("the function %1()").arg(name));
            return node;
        }
        node->op = fn->op;
        node->kind = fn->kind;
        // A missing argument counts as Unknown, which lets the checks below ask for any position.
        auto argKind = [&](std::size_t i) {
            return i < node->args.size() ? node->args[i]->kind : KeyKind::Unknown;
        };
        // Marks the call as not computable without stopping the parse; the result's kind from the
        // table stays.
        auto needs = [&](bool ok) {
            if (!ok) {
                if (m_problem.isEmpty())
                    m_problem = QStringLiteral("%1() with arguments we do not evaluate").arg(name.toUpper());
                node->op = Op::Opaque;
            }
        };
        switch (fn->op) {
        case Op::Upper:
        case Op::Lower:
        case Op::AllTrim:
        case Op::LTrim:
        case Op::RTrim:
            needs(node->args.size() == 1 && argKind(0) == KeyKind::Character);
            node->maxLength = node->args.empty() ? 0 : node->args[0]->maxLength;
            // Trimming makes the length vary whatever the operand; a case change keeps the
            // operand's length and so only inherits the mark.
            node->variable = (fn->op != Op::Upper && fn->op != Op::Lower) ||
                             (!node->args.empty() && node->args[0]->variable);
            break;
        case Op::Str: {
            const bool numbers = node->args.size() <= 3 && argKind(0) != KeyKind::Character &&
                                 argKind(0) != KeyKind::Date && argKind(0) != KeyKind::Unknown;
            bool constants = true;
            // Length and decimals must be literal numbers, since the width has to be known here,
            // before a record is read.
            for (std::size_t i = 1; i < node->args.size(); ++i)
                constants = constants && node->args[i]->op == Op::Number;
            needs(!node->args.empty() && numbers && constants);
            // The default of 10 must agree with the one in Evaluator::text, or the length promised
            // here would differ from the text made there.
            node->maxLength = node->args.size() >= 2 ? int(node->args[1]->number) : 10;
            if (node->maxLength < 1 || node->maxLength > 255) needs(false);
            break;
        }
        case Op::Dtos:
            needs(node->args.size() == 1 && argKind(0) == KeyKind::Date);
            node->maxLength = 8;
            break;
        default:
            if (m_problem.isEmpty()) m_problem = QStringLiteral("the function %1()").arg(name.toUpper());
            // For a text function we do not compute the length is unknown and given as 0; other
            // kinds have the 8 bytes of a numeric key.
            node->maxLength = fn->kind == KeyKind::Character ? 0 : 8;
            break;
        }
        return node;
    }

    const QString& m_text;
    const DbfTable& m_schema;
    qsizetype m_pos = 0;
    QString m_problem;
};

// STR(n, length, decimals): rounded, right-aligned; fewer decimals when it does
// not fit, asterisks when even the whole number does not.
QByteArray strText(double value, int length, int decimals) {
    if (!std::isfinite(value)) return QByteArray(length, '*');
    // 123.456 with length 5 and 2 decimals: "123.46" has six characters, so one decimal is dropped
    // and "123.5" fits. 1234 with length 3 does not fit even at d = 0 and gives "***".
    for (int d = std::max(0, decimals);; --d) {
        const double scale = std::pow(10.0, d);
        // Rounds the magnitude, so halves go away from zero on both sides: -2.5 without decimals
        // gives "-3". The sign returns only for a nonzero result, so -0.4 gives "0" and not "-0".
        double rounded = std::round(std::fabs(value) * scale) / scale;
        if (value < 0 && rounded != 0) rounded = -rounded;
        const QByteArray digits = QByteArray::number(rounded, 'f', d);
        if (digits.size() <= length) return QByteArray(length - digits.size(), ' ') + digits;
        if (d == 0) return QByteArray(length, '*');
    }
}

} // namespace

KeyExpression::KeyExpression(const QString& text, const DbfTable& schema)
    : m_text(text), m_schema(&schema), m_codec(std::make_unique<TextCodec>(schema.codePage())) {
    Parser parser(text, schema);
    // Returns without a tree, so m_root stays null and the problem is all that is set.
    if (text.trimmed().isEmpty()) {
        m_problem = QStringLiteral("an empty expression");
        return;
    }
    m_root = parser.parse();
    m_problem = parser.problem();
    m_kind = m_root->kind;
    m_maxLength = m_root->maxLength;
    m_variable = m_root->variable;
    // One byte for one: a letter whose other case the code page lacks stays.
    for (int b = 0; b < 256; ++b) {
        // Each byte starts as its own upper and lower case, and only proven pairs replace it. The
        // ASCII letters differ by 32: 'a' is 97, 'A' is 65.
        m_upper[std::size_t(b)] = m_lower[std::size_t(b)] = char(b);
        if (b >= 'a' && b <= 'z') m_upper[std::size_t(b)] = char(b - 32);
        if (b >= 'A' && b <= 'Z') m_lower[std::size_t(b)] = char(b + 32);
        // In a multi-byte code page a high byte may be part of a character, so it must pass
        // through unchanged.
        if (b < 0x80 || !m_codec->isSingleByte()) continue;
        const char byte = char(b);
        const QString one = m_codec->decode(&byte, 1);
        for (bool up : {true, false}) {
            const QString other = up ? vb::UCase(one) : vb::LCase(one);
            if (other == one) continue;
            const QByteArray back = m_codec->encode(other);
            // The text is mapped in place, byte for byte, so a result of several bytes cannot be
            // used; a '?' counts as no other case.
            if (back.size() == 1 && back[0] != '?') (up ? m_upper : m_lower)[std::size_t(b)] = back[0];
        }
    }
}

// Defaulted here because Node is complete only in this file. A moved key still points to the same
// table, which lets a vector of keys grow.
KeyExpression::~KeyExpression() = default;
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;

namespace {

// Lives for one call of evaluate, which fills it by position. Upper and lower have the same type,
// so swapping them there or here would compile and give wrong keys.
struct Evaluator {
    const DbfTable& schema;
    const TextCodec& codec;
    const char* record;

    // Expects a literal or a field node. An empty value counts as 0 and gets the same key as a
    // stored zero.
    double number(const Node& n) const {
        if (n.op == Op::Number) return n.number;
        const QVariant v = schema.valueIn(record, n.field);
        return v.isNull() ? 0.0 : v.toDouble();
    }
    // Julian day of a date field, with 0 for an empty date; DTOS and the date key both build on
    // that 0.
    qint64 day(const Node& n) const {
        const QVariant v = schema.valueIn(record, n.field);
        return v.isNull() ? 0 : v.toDate().toJulianDay();
    }
    const std::array<char, 256>& upper;
    const std::array<char, 256>& lower;

    // Appends to out instead of returning a text, so nested nodes share one buffer. A node that
    // changes its operand remembers where its part began and must leave the bytes before that
    // alone.
    void text(const Node& n, QByteArray& out) const {
        switch (n.op) {
        case Op::Field: {
            const FieldDef& f = schema.field(n.field);
            // The raw bytes at full width, trailing blanks included, which keeps the parts of a
            // joined key in fixed columns.
            out.append(record + f.offset, f.length);
            return;
        }
        case Op::Text:
            out.append(n.text);
            return;
        case Op::Concat:
            for (const auto& a : n.args)
                text(*a, out);
            return;
        case Op::Upper:
        case Op::Lower: {
            const qsizetype start = out.size();
            text(*n.args[0], out);
            const std::array<char, 256>& to = n.op == Op::Upper ? upper : lower;
            for (qsizetype i = start; i < out.size(); ++i)
                out[i] = to[static_cast<unsigned char>(out[i])];
            return;
        }
        case Op::AllTrim:
        case Op::LTrim:
        case Op::RTrim: {
            const qsizetype start = out.size();
            text(*n.args[0], out);
            qsizetype from = start, end = out.size();
            if (n.op != Op::RTrim)
                while (from < end && out[from] == ' ')
                    ++from;
            if (n.op != Op::LTrim)
                while (end > from && out[end - 1] == ' ')
                    --end;
            // The end is cut first, because removing the front would shift it. With "xy" already
            // in out and "  ab " appended, start is 2, from 4 and end 6: truncating gives "xy
            // ab", removing two bytes at 2 gives "xyab". An operand of blanks leaves nothing.
            out.truncate(end);
            out.remove(start, from - start);
            return;
        }
        case Op::Str: {
            const int length = n.args.size() >= 2 ? int(n.args[1]->number) : 10;
            const int decimals = n.args.size() >= 3 ? int(n.args[2]->number) : 0;
            out.append(strText(number(*n.args[0]), length, decimals));
            return;
        }
        case Op::Dtos: {
            const qint64 d = day(*n.args[0]);
            if (d == 0) {
                // Eight blanks keep the width and sort before any digit, so empty dates come
                // first.
                out.append(QByteArray(8, ' '));
                return;
            }
            const QDate date = QDate::fromJulianDay(d);
            char buf[16];
            // Year, month and day with leading zeros make text order equal date order: 5 March
            // 2024 is "20240305".
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", date.year(), date.month(), date.day());
            out.append(buf, 8);
            return;
        }
        default:
            return;
        }
    }
};

} // namespace

// The record must be the raw bytes of one record of the schema's table, and the expression one
// that evaluable() accepts. Logical and unknown kinds give an empty key.
QByteArray KeyExpression::evaluate(const char* record, int keyLength) const {
    Evaluator e{*m_schema, *m_codec, record, m_upper, m_lower};
    switch (m_kind) {
    case KeyKind::Character: {
        QByteArray t;
        t.reserve(keyLength);
        e.text(*m_root, t);
        // Trimmed texts come out shorter than the key, so they are filled up here to the tag's
        // fixed length.
        return CharacterKey(t, keyLength);
    }
    case KeyKind::Integer: {
        const QVariant v = m_schema->valueIn(record, m_root->field);
        // An integer column has a key of 4 bytes by default; with another length asked for, its
        // value is stored as an 8-byte double.
        if (keyLength == 4) return IntegerKey(v.isNull() ? 0 : v.toInt());
        return NumericKey(v.isNull() ? 0.0 : v.toDouble());
    }
    case KeyKind::Numeric:
        return NumericKey(e.number(*m_root));
    case KeyKind::Date: {
        const qint64 d = e.day(*m_root);
        return NumericKey(double(d));
    }
    default:
        return {};
    }
}

QByteArray NumericKey(double value) {
    // Without this, negative zero would be inverted to 0x7FFFFFFFFFFFFFFF and sort apart from
    // zero, whose key is 0x8000000000000000.
    if (value == 0) value = 0; // no negative zero
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Makes unsigned byte order follow numeric order: positives get the sign bit set, negatives
    // have all bits inverted, since a larger magnitude must sort lower. The keys of -1, 0 and 1
    // begin with 0x40, 0x80 and 0xBF.
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
    QByteArray key(8, '\0');
    detail::putBe32(key.data(), std::uint32_t(bits >> 32));
    detail::putBe32(key.data() + 4, std::uint32_t(bits));
    return key;
}

QByteArray IntegerKey(std::int32_t value) {
    // Shifts the signed range onto the unsigned one: -1 becomes 0x7FFFFFFF, 0 becomes 0x80000000
    // and 1 becomes 0x80000001.
    const std::uint32_t v = std::uint32_t(value) + 0x80000000u;
    QByteArray key(4, '\0');
    detail::putBe32(key.data(), v);
    return key;
}

// Must agree with the Date case of evaluate, so that a key made from a date equals the stored one:
// 1 January 2000 is the number 2451545, an invalid date is 0.
QByteArray DateKey(const QDate& date) {
    return NumericKey(date.isValid() ? double(date.toJulianDay()) : 0.0);
}

// Returns exactly keyLength bytes: for 5, "abcdefg" is cut to "abcde" and "ab" gets three blanks.
// Texts that differ only beyond the cut or in trailing blanks share a key.
QByteArray CharacterKey(const QByteArray& text, int keyLength) {
    if (text.size() >= keyLength) return text.left(keyLength);
    QByteArray key = text;
    key.append(QByteArray(keyLength - text.size(), ' '));
    return key;
}

} // namespace dbase

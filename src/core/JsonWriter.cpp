#include "core/JsonWriter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tolvan::JsonWriter {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Maps a UTF-16 code unit so that comparing mapped units orders texts by
// code point, which is the order of their UTF-8 bytes: surrogates (which
// encode U+10000 and above) move above U+E000–U+FFFF.
char16_t codePointOrderKey(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

// The ASCII characters that never go into a JSON string as they are: the
// controls, the quotation mark and the reverse solidus, and "/", which is
// written plain or escaped as asked.
constexpr auto needsEscape = [] {
    std::array<bool, 0x80> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = table['\\'] = table['/'] = true;
    return table;
}();

bool lessByUtf8(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointOrderKey(x) < codePointOrderKey(y);
    }
    return a.size() < b.size();
}

// The growing output. Appending through QByteArray costs a call and a
// detach check per character, which dominated writing large records.
class Output {
public:
    // Room for `count` more bytes; write them, then commit() the new end.
    char* reserve(qsizetype count)
    {
        if (m_size + count > m_capacity)
            grow(count);
        return m_data + m_size;
    }
    void commit(const char* end) { m_size = end - m_data; }

    void put(char c) { *reserve(1) = c; ++m_size; }
    void put(const char* text, qsizetype length)
    {
        std::memcpy(reserve(length), text, size_t(length));
        m_size += length;
    }

    qsizetype size() const { return m_size; }
    void truncate(qsizetype size) { m_size = size; }

    QByteArray take()
    {
        m_bytes.resize(m_size);
        m_data = nullptr;
        m_size = m_capacity = 0;
        return std::move(m_bytes);
    }

private:
    void grow(qsizetype count)
    {
        m_capacity = std::max({2 * m_capacity, m_size + count, qsizetype(4096)});
        m_bytes.resize(m_capacity);
        m_data = m_bytes.data();
    }

    QByteArray m_bytes;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

struct Member {
    QString key;
    QJsonObject::const_iterator at;
};

class Writer {
public:
    explicit Writer(const Options& options)
        : m_pretty(options.layout == Layout::pretty), m_escapeSlash(options.escapeSlash)
    {
    }

    std::expected<QByteArray, Error> run(const QJsonValue& value)
    {
        if (!writeValue(value, 0))
            return std::unexpected(m_error);
        if (m_pretty)
            m_out.put('\n');
        return m_out.take();
    }

private:
    bool fail(Error::Kind kind)
    {
        m_error.kind = kind;
        m_error.path.clear();
        return false;
    }

    // Called while a failure unwinds: puts the member or element in front of
    // the path collected so far.
    void prependStep(const QString& step)
    {
        if (m_error.path.isEmpty() || m_error.path.startsWith('['))
            m_error.path.prepend(step);
        else
            m_error.path.prepend(step + '.');
    }

    void newline(int depth)
    {
        char* out = m_out.reserve(1 + 2 * qsizetype(depth));
        *out++ = '\n';
        out = std::fill_n(out, 2 * depth, ' ');
        m_out.commit(out);
    }

    // For a QJsonValue at the top and the element references of arrays and
    // objects below, which spare a copy of every value.
    template<typename Value>
    bool writeValue(const Value& value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Null:
            m_out.put("null", 4);
            return true;
        case QJsonValue::Bool:
            if (value.toBool())
                m_out.put("true", 4);
            else
                m_out.put("false", 5);
            return true;
        case QJsonValue::Double:
            return writeNumber(value);
        case QJsonValue::String:
            return writeString(value.toString());
        case QJsonValue::Array:
            return writeArray(value.toArray(), depth);
        case QJsonValue::Object:
            return writeObject(value.toObject(), depth);
        case QJsonValue::Undefined:
            break;
        }
        return fail(Error::Kind::undefinedValue);
    }

    template<typename Value>
    bool writeNumber(const Value& value)
    {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return fail(Error::Kind::nonFiniteNumber);
        char* out = m_out.reserve(32);
        // Below 2^53 a whole number is exact in either form.
        constexpr double exactLimit = 9007199254740992.0;
        if (std::abs(number) < exactLimit && std::trunc(number) == number) {
            m_out.commit(std::to_chars(out, out + 32, qint64(number)).ptr);
            return true;
        }
        // Beyond it an integer must not pass through double, which rounds.
        // toInteger() answers for a 64-bit integer, and for a double only when
        // it is whole and in range; for any other double it gives the default.
        const qint64 integer = value.toInteger(0);
        if (integer == value.toInteger(1)) {
            m_out.commit(std::to_chars(out, out + 32, integer).ptr);
            return true;
        }
        m_out.commit(std::to_chars(out, out + 32, number).ptr); // shortest text that reads back the same
        return true;
    }

    bool writeString(QStringView text)
    {
        static const char hexDigits[] = "0123456789abcdef";
        // The longest form of one UTF-16 unit is six bytes (\u001f).
        char* out = m_out.reserve(6 * text.size() + 2);
        *out++ = '"';
        const char16_t* unit = text.utf16();
        const char16_t* const end = unit + text.size();
        while (unit < end) {
#ifdef __SSE2__
            // Eight units at a time while they are plain ASCII, which most
            // text of records is. The store may write up to eight bytes
            // beyond the plain ones; they lie inside the reserved room and
            // are overwritten next.
            if (end - unit >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unit));
                // Signed compares: units from U+8000 up count as below 0x20.
                const __m128i special = _mm_or_si128(
                    _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                 _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F))),
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                              _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))),
                                 _mm_cmpeq_epi16(units, _mm_set1_epi16('/'))));
                const unsigned mask = unsigned(_mm_movemask_epi8(special));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
                const int plain = mask == 0 ? 8 : std::countr_zero(mask) / 2;
                out += plain;
                unit += plain;
                if (plain == 8)
                    continue;
            }
#endif
            const char16_t c = *unit++;
            if (c < 0x80) {
                if (!needsEscape[c]) {
                    *out++ = char(c);
                    continue;
                }
                *out++ = '\\';
                switch (c) {
                case '"': *out++ = '"'; break;
                case '\\': *out++ = '\\'; break;
                case '\b': *out++ = 'b'; break;
                case '\f': *out++ = 'f'; break;
                case '\n': *out++ = 'n'; break;
                case '\r': *out++ = 'r'; break;
                case '\t': *out++ = 't'; break;
                case '/':
                    if (!m_escapeSlash)
                        --out; // take the backslash back
                    *out++ = '/';
                    break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hexDigits[c >> 4];
                    *out++ = hexDigits[c & 0xF];
                }
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (isHighSurrogate(c)) {
                if (unit == end || !isLowSurrogate(*unit))
                    return fail(Error::Kind::unpairedSurrogate);
                const char32_t point = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*unit++ - 0xDC00);
                *out++ = char(0xF0 | (point >> 18));
                *out++ = char(0x80 | ((point >> 12) & 0x3F));
                *out++ = char(0x80 | ((point >> 6) & 0x3F));
                *out++ = char(0x80 | (point & 0x3F));
            } else if (isLowSurrogate(c)) {
                return fail(Error::Kind::unpairedSurrogate);
            } else {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        *out++ = '"';
        m_out.commit(out);
        return true;
    }

    bool writeArray(const QJsonArray& array, int depth)
    {
        if (array.isEmpty()) {
            m_out.put("[]", 2);
            return true;
        }
        m_out.put('[');
        qsizetype index = 0;
        for (auto it = array.begin(); it != array.end(); ++it, ++index) {
            if (index > 0)
                m_out.put(',');
            if (m_pretty)
                newline(depth + 1);
            if (!writeValue(*it, depth + 1)) {
                prependStep('[' + QString::number(index) + ']');
                return false;
            }
        }
        if (m_pretty)
            newline(depth);
        m_out.put(']');
        return true;
    }

    bool writeObject(const QJsonObject& object, int depth)
    {
        if (object.isEmpty()) {
            m_out.put("{}", 2);
            return true;
        }
        // QJsonObject keeps its keys in UTF-16 order, which is already byte
        // order unless a key holds a character above U+FFFF. So the members
        // are written as they come, and only when a key turns out of order
        // is the object written again from a sorted list.
        const qsizetype start = m_out.size();
        m_out.put('{');
        QString previous;
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            QString key = it.key();
            if (!first && !lessByUtf8(previous, key)) {
                m_out.truncate(start);
                return writeSortedObject(object, depth);
            }
            if (!writeMember(key, it.value(), first, depth))
                return false;
            previous = std::move(key);
            first = false;
        }
        if (m_pretty)
            newline(depth);
        m_out.put('}');
        return true;
    }

    bool writeSortedObject(const QJsonObject& object, int depth)
    {
        std::vector<Member> members;
        members.reserve(size_t(object.size()));
        for (auto it = object.begin(); it != object.end(); ++it)
            members.push_back({it.key(), it});
        std::sort(members.begin(), members.end(),
                  [](const Member& a, const Member& b) { return lessByUtf8(a.key, b.key); });
        m_out.put('{');
        for (size_t i = 0; i < members.size(); ++i) {
            if (!writeMember(members[i].key, members[i].at.value(), i == 0, depth))
                return false;
        }
        if (m_pretty)
            newline(depth);
        m_out.put('}');
        return true;
    }

    bool writeMember(const QString& key, const QJsonValueConstRef& value, bool first, int depth)
    {
        if (!first)
            m_out.put(',');
        if (m_pretty)
            newline(depth + 1);
        if (!writeString(key)) {
            prependStep(key);
            return false;
        }
        if (m_pretty)
            m_out.put(" : ", 3);
        else
            m_out.put(':');
        if (!writeValue(value, depth + 1)) {
            prependStep(key);
            return false;
        }
        return true;
    }

    const bool m_pretty;
    const bool m_escapeSlash;
    Output m_out;
    Error m_error;
};

} // namespace

QString Error::message() const
{
    QString text;
    switch (kind) {
    case Kind::nonFiniteNumber:
        text = QCoreApplication::translate("tolvan::JsonWriter", "number is not finite");
        break;
    case Kind::unpairedSurrogate:
        text = QCoreApplication::translate("tolvan::JsonWriter", "text holds an unpaired surrogate");
        break;
    case Kind::undefinedValue:
        text = QCoreApplication::translate("tolvan::JsonWriter", "value is undefined");
        break;
    }
    if (!path.isEmpty())
        text = QCoreApplication::translate("tolvan::JsonWriter", "%1 at %2").arg(text, path);
    return text;
}

std::expected<QByteArray, Error> write(const QJsonValue& value, const Options& options)
{
    return Writer(options).run(value);
}

} // namespace tolvan::JsonWriter

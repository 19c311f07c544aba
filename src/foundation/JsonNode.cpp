#include "foundation/JsonNode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tolvan {
namespace {

constexpr int maxDepth = 512;

// A double with an integral value that fits 64 bits, as that integer.
std::optional<qint64> integral(double value)
{
    // 2^63 is exact as a double; every integral double below it fits.
    if (!std::isfinite(value) || value != std::trunc(value) || value >= 9223372036854775808.0
        || value < -9223372036854775808.0)
        return std::nullopt;
    return qint64(value);
}

class Parser {
public:
    Parser(QByteArrayView json, qsizetype maxNodes)
        : m_at(json.data())
        , m_end(json.data() + json.size())
        , m_nodesLeft(maxNodes)
    {
    }

    std::optional<JsonNode> document()
    {
        if (m_end - m_at >= 3 && uchar(m_at[0]) == 0xEF && uchar(m_at[1]) == 0xBB && uchar(m_at[2]) == 0xBF)
            m_at += 3;
        JsonNode node;
        if (!value(node, 0))
            return std::nullopt;
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return node;
    }

    qsizetype offset(QByteArrayView json) const { return m_at - json.data(); }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool literal(const char* word)
    {
        for (; *word; ++word, ++m_at)
            if (m_at == m_end || *m_at != *word)
                return false;
        return true;
    }

    // Whether one more value fits the budget; the containers ask before they
    // grow, so no vector holds a slot beyond it.
    bool roomForNode() const { return m_nodesLeft > 0; }

    bool value(JsonNode& node, int depth)
    {
        if (!roomForNode())
            return false;
        --m_nodesLeft;
        skipSpace();
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{': return object(node, depth + 1);
        case '[': return array(node, depth + 1);
        case '"': node.type = JsonNode::Type::string; return string(node.string);
        case 't':
            node.type = JsonNode::Type::boolean;
            node.boolean = true;
            return literal("true");
        case 'f': node.type = JsonNode::Type::boolean; return literal("false");
        case 'n': node.type = JsonNode::Type::null; return literal("null");
        default: return number(node);
        }
    }

    bool object(JsonNode& node, int depth)
    {
        if (depth > maxDepth)
            return false;
        node.type = JsonNode::Type::object;
        ++m_at; // {
        skipSpace();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            if (m_at == m_end || *m_at != '"' || !roomForNode())
                return false;
            // Room for a few members at once, taken only with the first:
            // an empty object costs no more than its node.
            if (node.members.empty())
                node.members.reserve(4);
            node.members.emplace_back();
            auto& [key, member] = node.members.back();
            if (!string(key))
                return false;
            skipSpace();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            if (!value(member, depth))
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    bool array(JsonNode& node, int depth)
    {
        if (depth > maxDepth)
            return false;
        node.type = JsonNode::Type::array;
        ++m_at; // [
        skipSpace();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        // The elements gather on the parser's own stack, shared by every
        // array being read, and move once into a list of their exact size:
        // a long list grows one buffer once instead of its own again and
        // again, and takes no slot it does not fill.
        const size_t base = m_elements.size();
        const auto done = [&] {
            node.elements.reserve(m_elements.size() - base);
            std::move(m_elements.begin() + std::ptrdiff_t(base), m_elements.end(), std::back_inserter(node.elements));
            m_elements.resize(base);
            return true;
        };
        while (true) {
            if (!roomForNode())
                return false;
            JsonNode element;
            if (!value(element, depth))
                return false;
            m_elements.push_back(std::move(element));
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == ']') {
                ++m_at;
                return done();
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(JsonNode& node)
    {
        const char* start = m_at;
        const auto digits = [&] {
            const char* first = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at != first;
        };
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end)
            return false;
        if (*m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool whole = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            whole = false;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            whole = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        node.type = JsonNode::Type::number;
        const auto parsed = std::from_chars(start, m_at, node.number);
        // Out of a double's range (1e400) is no number this program can use.
        if (parsed.ec != std::errc() || parsed.ptr != m_at || !std::isfinite(node.number))
            return false;
        if (whole) {
            qint64 exact = 0;
            const auto asInteger = std::from_chars(start, m_at, exact);
            if (asInteger.ec == std::errc() && asInteger.ptr == m_at)
                node.integer = exact;
            // Beyond 64 bits it stays a double, which never fits either.
        } else {
            node.integer = integral(node.number);
        }
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(char16_t& unit)
    {
        if (m_end - m_at < 4)
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_at[i]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        m_at += 4;
        unit = char16_t(value);
        return true;
    }

    // One UTF-8 sequence starting at a byte >= 0x80: well-formed, shortest
    // form, no surrogates, at most U+10FFFF.
    bool multiByte()
    {
        const uchar lead = uchar(*m_at);
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_at < length)
            return false;
        const uchar second = uchar(m_at[1]);
        if (second < low || second > high)
            return false;
        for (int i = 2; i < length; ++i)
            if ((uchar(m_at[i]) & 0xC0) != 0x80)
                return false;
        m_at += length;
        return true;
    }

    bool string(QString& out)
    {
        ++m_at; // "
        const char* run = m_at;
        bool escaped = false;
        bool asciiRun = true;
        const auto flush = [&](const char* upTo) {
            if (upTo == run)
                return;
            if (asciiRun)
                out.append(QLatin1StringView(run, upTo - run));
            else
                out.append(QString::fromUtf8(run, upTo - run));
        };
        while (true) {
            // The common case: plain ASCII, taken as one run.
            skipPlain();
            if (m_at == m_end || uchar(*m_at) < 0x20)
                return false;
            if (*m_at == '"') {
                if (!escaped)
                    out = QString::fromUtf8(run, m_at - run);
                else
                    flush(m_at);
                ++m_at;
                return true;
            }
            if (uchar(*m_at) >= 0x80) {
                if (!multiByte())
                    return false;
                asciiRun = false;
                continue;
            }
            // A backslash: the text so far goes in, then the escaped character.
            if (!escaped) {
                escaped = true;
                out.reserve(m_at - run + 64);
            }
            flush(m_at);
            ++m_at;
            if (m_at == m_end)
                return false;
            switch (*m_at++) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                char16_t unit = 0;
                if (!hex4(unit))
                    return false;
                if (QChar::isLowSurrogate(unit))
                    return false;
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low = 0;
                    if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                        return false;
                    m_at += 2;
                    if (!hex4(low) || !QChar::isLowSurrogate(low))
                        return false;
                    out += QChar(unit);
                    out += QChar(low);
                } else {
                    out += QChar(unit);
                }
                break;
            }
            default: return false;
            }
            run = m_at;
            asciiRun = true;
        }
    }

    // Moves past printable ASCII other than '"' and '\\', sixteen bytes at
    // a time where the processor allows.
    void skipPlain()
    {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_end - m_at >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at));
            // Signed compare: bytes from 0x80 up are negative, so "below
            // 0x20" catches them along with the controls.
            const __m128i stop
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                               _mm_cmplt_epi8(bytes, space));
            const int mask = _mm_movemask_epi8(stop);
            if (mask != 0) {
                m_at += __builtin_ctz(unsigned(mask));
                return;
            }
            m_at += 16;
        }
#endif
        while (m_at != m_end && uchar(*m_at) >= 0x20 && uchar(*m_at) < 0x80 && *m_at != '"' && *m_at != '\\')
            ++m_at;
    }

    const char* m_at;
    const char* m_end;
    qsizetype m_nodesLeft;
    std::vector<JsonNode> m_elements; // of the arrays being read, innermost last
};

} // namespace

const JsonNode* JsonNode::member(QLatin1StringView key) const
{
    for (auto it = members.crbegin(); it != members.crend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

std::optional<JsonNode> JsonNode::parse(QByteArrayView json, qsizetype* errorOffset)
{
    return parse(json, Limits{defaultMaxNodes}, errorOffset);
}

std::optional<JsonNode> JsonNode::parse(QByteArrayView json, Limits limits, qsizetype* errorOffset)
{
    Parser parser(json, limits.maxNodes);
    auto node = parser.document();
    if (!node && errorOffset)
        *errorOffset = parser.offset(json);
    return node;
}

QJsonValue JsonNode::toValue() const
{
    switch (type) {
    case Type::null: return QJsonValue(QJsonValue::Null);
    case Type::boolean: return QJsonValue(boolean);
    case Type::number: return integer ? QJsonValue(*integer) : QJsonValue(number);
    case Type::string: return QJsonValue(string);
    case Type::array: {
        QJsonArray array;
        for (const JsonNode& element : elements)
            array.append(element.toValue());
        return array;
    }
    case Type::object: {
        // Inserting in text order keeps the last of repeated keys, as member() does.
        QJsonObject object;
        for (const auto& [key, value] : members)
            object.insert(key, value.toValue());
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

JsonNode JsonNode::from(const QJsonValue& value)
{
    JsonNode node;
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    case QJsonValue::Bool:
        node.type = Type::boolean;
        node.boolean = value.toBool();
        break;
    case QJsonValue::Double: {
        node.type = Type::number;
        node.number = value.toDouble();
        // QJsonValue keeps whole numbers that fit as exact integers; two
        // fallbacks tell a stored fallback value from a miss.
        const qint64 first = value.toInteger(0);
        if (first != 0 || value.toInteger(1) == 0)
            node.integer = first;
        break;
    }
    case QJsonValue::String:
        node.type = Type::string;
        node.string = value.toString();
        break;
    case QJsonValue::Array: {
        node.type = Type::array;
        const QJsonArray array = value.toArray();
        node.elements.reserve(size_t(array.size()));
        for (const QJsonValue& element : array)
            node.elements.push_back(from(element));
        break;
    }
    case QJsonValue::Object: {
        node.type = Type::object;
        const QJsonObject object = value.toObject();
        node.members.reserve(size_t(object.size()));
        for (auto it = object.begin(); it != object.end(); ++it)
            node.members.emplace_back(it.key(), from(it.value()));
        break;
    }
    }
    return node;
}

} // namespace tolvan

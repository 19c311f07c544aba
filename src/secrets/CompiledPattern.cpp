/*
 * Compiles a pattern with the 16-bit PCRE2 library and runs matches on a per-thread match block,
 * copying the offsets into a self-contained Match. The constructor fails, leaving m_code null and
 * m_error set, on a compile error, on more than maxGroups groups or on a JIT error; match() then
 * always returns nothing. The surrogate helpers prepare text so it can be matched with UTF checks
 * off.
 */
#include "secrets/CompiledPattern.h"

// Must come before the header to select the 16-bit names, so pcre2_compile and the other calls
// resolve to their UTF-16 forms.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

namespace tolvan {

namespace {

// Backtracking on a hostile line is cut off rather than allowed to run on:
// a legitimate line of at most 2000 units needs a tiny fraction of this.
constexpr uint32_t matchLimit = 2'000'000;

// The match block, match context and JIT stack of one thread, made on first
// use and reused by every match on that thread.
struct ThreadMatcher {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    ThreadMatcher()
    {
        // Room for group 0 plus maxGroups groups; the constructor rejects patterns with more, so
        // the offsets always fit.
        data = pcre2_match_data_create(CompiledPattern::maxGroups + 1, nullptr);
        context = pcre2_match_context_create(nullptr);
        // The JIT stack starts at 32 KiB and may grow to 1 MiB.
        stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (context) {
            pcre2_set_match_limit(context, matchLimit);
            if (stack)
                pcre2_jit_stack_assign(context, nullptr, stack);
        }
    }
    ~ThreadMatcher()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    ThreadMatcher(const ThreadMatcher&) = delete;
    ThreadMatcher& operator=(const ThreadMatcher&) = delete;
};

ThreadMatcher& threadMatcher()
{
    // Each thread gets its own instance, created on its first match and freed when the thread
    // ends, so threads never share a match block.
    thread_local ThreadMatcher matcher;
    return matcher;
}

bool jitAvailable()
{
    // The library's JIT support is queried once per process.
    static const bool available = [] {
        uint32_t jit = 0;
        pcre2_config(PCRE2_CONFIG_JIT, &jit);
        return jit != 0;
    }();
    return available;
}

QString errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    // A negative result means an unknown code or a message that did not fit; n otherwise counts
    // units without the terminator.
    const int n = pcre2_get_error_message(code, buffer, 256);
    if (n < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

} // namespace

CompiledPattern::CompiledPattern(const QString& pattern, bool caseInsensitive, bool captures)
    : m_pattern(pattern)
    , m_caseInsensitive(caseInsensitive)
{
    // PCRE2_UTF reads the units as UTF-16; PCRE2_UCP makes the character classes Unicode-aware.
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (caseInsensitive)
        options |= PCRE2_CASELESS;
    if (!captures)
        options |= PCRE2_NO_AUTO_CAPTURE;
    int code = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, so the pattern need not be zero-terminated.
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), size_t(pattern.size()),
                                         options, &code, &offset, nullptr);
    if (!compiled) {
        // The offset is in UTF-16 units of the pattern.
        m_error = QStringLiteral("%1 at offset %2").arg(errorText(code)).arg(qulonglong(offset));
        return;
    }
    // Copies of the object share one compiled code, freed with the last copy.
    m_code.reset(compiled, [](pcre2_code* c) { pcre2_code_free(c); });

    uint32_t groups = 0;
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &groups);
    m_captureCount = int(groups);
    if (m_captureCount > maxGroups) {
        m_error = QStringLiteral("%1 capture groups, at most %2").arg(m_captureCount).arg(maxGroups);
        m_code.reset();
        return;
    }
    if (jitAvailable()) {
        // Only complete matching is compiled; a JIT failure makes the whole pattern invalid rather
        // than falling back to the interpreter.
        const int jit = pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
        if (jit != 0) {
            m_error = QStringLiteral("JIT: %1").arg(errorText(jit));
            m_code.reset();
            return;
        }
        m_jit = true;
    }
}

std::optional<CompiledPattern::Match> CompiledPattern::match(QStringView text, qsizetype from, bool anchored) const
{
    // from may equal the length, so an empty match at the very end can still be found.
    if (!m_code || from < 0 || from > text.size())
        return std::nullopt;
    ThreadMatcher& matcher = threadMatcher();
    if (!matcher.data)
        return std::nullopt;
    uint32_t options = PCRE2_NO_UTF_CHECK;
    if (anchored)
        options |= PCRE2_ANCHORED;
    // An empty view may have no storage; PCRE2 still wants a pointer.
    static const char16_t empty = 0;
    const auto* subject = text.isEmpty() ? reinterpret_cast<PCRE2_SPTR>(&empty)
                                         : reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const int rc = pcre2_match(m_code.get(), subject, size_t(text.size()), size_t(from), options, matcher.data,
                               matcher.context);
    // No match, and also a match limit reached on a pathological line: both
    // end the search for this pattern.
    if (rc <= 0)
        return std::nullopt;
    Match m;
    m.m_text = text;
    // Clamped to the slots the Match holds.
    m.m_count = std::min(rc, maxGroups + 1);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matcher.data);
    // The per-thread block is overwritten by the next match on the thread, so all slots are copied
    // out and the ones beyond the count are marked -1.
    for (int i = 0; i < 2 * (maxGroups + 1); ++i) {
        // Groups that took no part carry PCRE2_UNSET and become -1.
        const bool set = i < 2 * m.m_count && ovector[i] != PCRE2_UNSET;
        m.m_offsets[size_t(i)] = set ? qsizetype(ovector[i]) : -1;
    }
    return m;
}

bool CompiledPattern::Match::hasCaptured(int group) const
{
    // Group 0 is always captured in a returned Match.
    return group >= 0 && group < m_count && m_offsets[size_t(2 * group)] >= 0;
}

qsizetype CompiledPattern::Match::capturedStart(int group) const
{
    return hasCaptured(group) ? m_offsets[size_t(2 * group)] : -1;
}

qsizetype CompiledPattern::Match::capturedEnd(int group) const
{
    return hasCaptured(group) ? m_offsets[size_t(2 * group + 1)] : -1;
}

qsizetype CompiledPattern::Match::capturedLength(int group) const
{
    // An unset group has length 0, not the difference of two -1 offsets.
    return hasCaptured(group) ? capturedEnd(group) - capturedStart(group) : 0;
}

QStringView CompiledPattern::Match::captured(int group) const
{
    if (!hasCaptured(group))
        return {};
    // The view points into the searched text and is valid only while that text lives.
    return m_text.sliced(capturedStart(group), capturedLength(group));
}

qsizetype CompiledPattern::nextCodePoint(QStringView text, qsizetype at)
{
    // Steps over a whole surrogate pair, so a search after an empty match never starts between its
    // halves: at on the high half of an emoji gives at + 2.
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return at + 2;
    return at + 1;
}

bool CompiledPattern::hasLoneSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        // A valid pair is skipped as a unit; any other surrogate is lone.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString CompiledPattern::withoutLoneSurrogates(QStringView text)
{
    // Works on a copy in place; each lone unit becomes one U+FFFD, so offsets stay the same.
    QString out = text.toString();
    const qsizetype n = out.size();
    QChar* data = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (!data[i].isSurrogate())
            continue;
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        data[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace tolvan

#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

struct pcre2_real_code_16;

namespace tolvan {

// A regular expression compiled once with PCRE2 over UTF-16, with Unicode
// properties (so \b, \s and \w are Unicode) and JIT.
//
// The scanner runs about a hundred patterns over every recognized line; going
// through QRegularExpression costs a heap allocation or more per match
// attempt, which is most of a scan, so the patterns run on the 16-bit library
// directly with one match block per thread. Offsets are UTF-16 positions, as
// QString counts them.
//
// Text handed to the matching functions must be valid UTF-16: callers replace
// unpaired surrogates first (withoutLoneSurrogates), since a check on every
// attempt would cost as much as the match.
class CompiledPattern {
public:
    static constexpr int maxGroups = 15;

    // One match: the captured ranges of its groups, in the searched text.
    class Match {
    public:
        bool hasCaptured(int group) const;
        qsizetype capturedStart(int group) const; // -1 when the group took no part
        qsizetype capturedEnd(int group) const;
        qsizetype capturedLength(int group) const;
        QStringView captured(int group) const;

    private:
        friend class CompiledPattern;
        QStringView m_text;
        int m_count = 0;
        std::array<qsizetype, 2 * (maxGroups + 1)> m_offsets{};
    };

    CompiledPattern() = default;
    // Compiles `pattern`; on failure isValid() is false and errorString() says
    // why. Without `captures` every plain group is non-capturing, for a
    // pattern only asked whether it matches.
    CompiledPattern(const QString& pattern, bool caseInsensitive, bool captures = true);

    bool isValid() const { return m_code != nullptr; }
    QString errorString() const { return m_error; }
    const QString& pattern() const { return m_pattern; }
    bool isCaseInsensitive() const { return m_caseInsensitive; }
    bool isJitCompiled() const { return m_jit; }
    int captureCount() const { return m_captureCount; }

    // The first match at or after `from`; look-behinds still see the text
    // before `from`. With `anchored` the match must start at `from`.
    std::optional<Match> match(QStringView text, qsizetype from = 0, bool anchored = false) const;
    bool matchesIn(QStringView text) const { return match(text).has_value(); }

    // Every match in text order, each search going on where the last match
    // ended (one unit further after an empty match), as a global search does.
    template <typename Visit>
    void forEachMatch(QStringView text, Visit&& visit) const
    {
        qsizetype from = 0;
        while (from <= text.size()) {
            const auto m = match(text, from);
            if (!m)
                return;
            visit(*m);
            const qsizetype end = m->capturedEnd(0);
            from = end > m->capturedStart(0) ? end : nextCodePoint(text, end);
        }
    }

    // `text` with every unpaired surrogate replaced by U+FFFD; same length.
    static QString withoutLoneSurrogates(QStringView text);
    static bool hasLoneSurrogate(QStringView text);

private:
    static qsizetype nextCodePoint(QStringView text, qsizetype at);

    std::shared_ptr<pcre2_real_code_16> m_code;
    QString m_pattern;
    QString m_error;
    int m_captureCount = 0;
    bool m_jit = false;
    bool m_caseInsensitive = false;
};

} // namespace tolvan

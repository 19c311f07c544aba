#include "speech/Hallucinations.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace tolvan::Hallucinations {
namespace {

// A sentence whose normalized form contains one of these anywhere is dropped.
constexpr std::array markers{
    u"субтитр",
    u"продолжение следует",
    u"спасибо за просмотр",
    u"благодарю за внимание",
    u"подписывайтесь на канал",
    u"thank you for watching",
    u"thanks for watching",
};

// Dropped only when one of them is the whole remaining result.
const QStringList& alone()
{
    static const QStringList texts{QStringLiteral("you"), QStringLiteral("thank you"), QStringLiteral("спасибо"), QStringLiteral("угу")};
    return texts;
}

bool isTerminator(QStringView character)
{
    return character == u"." || character == u"!" || character == u"?" || character == u"…";
}

// True when every code point of the character is one of `test`'s.
template <typename Test>
bool every(QStringView character, Test test)
{
    if (character.isEmpty())
        return false;
    for (const char32_t point : character.toUcs4())
        if (!test(point))
            return false;
    return true;
}

bool isSpace(QStringView character)
{
    return every(character, [](char32_t point) { return QChar::isSpace(point); });
}

bool isSpaceOrPunctuation(QStringView character)
{
    return every(character, [](char32_t point) { return QChar::isSpace(point) || QChar::isPunct(point); });
}

// The user-perceived characters of a text, as views into it.
QList<QStringView> characters(const QString& text)
{
    QList<QStringView> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(QStringView(text).sliced(start, end - start));
        start = end;
    }
    return result;
}

} // namespace

QStringList sentences(const QString& text)
{
    QStringList result;
    QString current;
    bool terminated = false;
    for (const QStringView character : characters(text)) {
        if (terminated && !isTerminator(character) && !isSpace(character)) {
            result.append(current);
            current.clear();
            terminated = false;
        }
        current += character;
        if (isTerminator(character))
            terminated = true;
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

QString normalized(const QString& text)
{
    const QString lower = text.toLower();
    const QList<QStringView> parts = characters(lower);
    qsizetype first = 0;
    qsizetype last = parts.size();
    while (first < last && isSpaceOrPunctuation(parts[first]))
        ++first;
    while (last > first && isSpaceOrPunctuation(parts[last - 1]))
        --last;
    if (first == last)
        return {};
    const qsizetype start = parts[first].data() - lower.constData();
    const qsizetype end = parts[last - 1].data() + parts[last - 1].size() - lower.constData();
    return lower.sliced(start, end - start);
}

QString strip(const QString& text)
{
    QString kept;
    for (const QString& sentence : sentences(text)) {
        const QString form = normalized(sentence);
        const bool filler = std::any_of(markers.begin(), markers.end(),
                                        [&](const char16_t* marker) { return form.contains(QStringView(marker)); });
        if (!filler)
            kept += sentence;
    }
    const QString candidate = kept.trimmed();
    const QString form = normalized(candidate);
    if (form.isEmpty() || alone().contains(form))
        return {};
    return candidate;
}

} // namespace tolvan::Hallucinations

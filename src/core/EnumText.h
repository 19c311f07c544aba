#pragma once

#include <QStringView>

#include <optional>

namespace tolvan {

// The enumerations that are stored or sent as text each declare
//   QString toString(E value);                    // the raw value: the case name
//   template <> std::optional<E> fromString<E>(QStringView text);
// so that every one is read back the same way: fromString<AppMode>(text)
// gives nothing for any text that is not exactly one raw value.
template <typename Enum>
std::optional<Enum> fromString(QStringView text);

// The one lookup behind those specialisations: the case of `all` whose raw
// value toString(case) equals `text` exactly.
template <typename Enum, typename Cases>
std::optional<Enum> caseNamed(QStringView text, const Cases& all)
{
    for (const Enum value : all)
        if (text == toString(value))
            return value;
    return std::nullopt;
}

} // namespace tolvan

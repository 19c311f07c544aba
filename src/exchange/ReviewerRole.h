#pragma once

#include "core/EnumText.h"

#include <QString>

#include <array>
#include <optional>

namespace tolvan {

// The role a maker gives a person who reviews for them. The raw values are
// the case names and are stored in "Invites.json".
enum class ReviewerRole { client, tester, designer, productManager, user, developer, other };

// Every role, in the order they are offered.
inline constexpr std::array<ReviewerRole, 7> allReviewerRoles{
    ReviewerRole::client, ReviewerRole::tester,    ReviewerRole::designer, ReviewerRole::productManager,
    ReviewerRole::user,   ReviewerRole::developer, ReviewerRole::other};

QString toString(ReviewerRole role);
template <>
std::optional<ReviewerRole> fromString<ReviewerRole>(QStringView text);

// The display name: "Client", "Product manager" …, translated.
QString title(ReviewerRole role);

} // namespace tolvan

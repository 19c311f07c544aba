#include "exchange/ReviewerRole.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(ReviewerRole role)
{
    switch (role) {
    case ReviewerRole::client: return QStringLiteral("client");
    case ReviewerRole::tester: return QStringLiteral("tester");
    case ReviewerRole::designer: return QStringLiteral("designer");
    case ReviewerRole::productManager: return QStringLiteral("productManager");
    case ReviewerRole::user: return QStringLiteral("user");
    case ReviewerRole::developer: return QStringLiteral("developer");
    case ReviewerRole::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

template <>
std::optional<ReviewerRole> fromString<ReviewerRole>(QStringView text)
{
    return caseNamed<ReviewerRole>(text, allReviewerRoles);
}

QString title(ReviewerRole role)
{
    switch (role) {
    case ReviewerRole::client: return QCoreApplication::translate("ReviewerRole", "Client");
    case ReviewerRole::tester: return QCoreApplication::translate("ReviewerRole", "Tester");
    case ReviewerRole::designer: return QCoreApplication::translate("ReviewerRole", "Designer");
    case ReviewerRole::productManager: return QCoreApplication::translate("ReviewerRole", "Product manager");
    case ReviewerRole::user: return QCoreApplication::translate("ReviewerRole", "User");
    case ReviewerRole::developer: return QCoreApplication::translate("ReviewerRole", "Developer");
    case ReviewerRole::other: return QCoreApplication::translate("ReviewerRole", "Other");
    }
    return QCoreApplication::translate("ReviewerRole", "Other");
}

} // namespace tolvan

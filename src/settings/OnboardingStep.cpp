#include "settings/OnboardingStep.h"

#include <algorithm>

namespace tolvan {

QString toString(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::role:
        return QStringLiteral("role");
    case OnboardingStep::agent:
        return QStringLiteral("agent");
    case OnboardingStep::project:
        return QStringLiteral("project");
    case OnboardingStep::permissions:
        return QStringLiteral("permissions");
    case OnboardingStep::voice:
        return QStringLiteral("voice");
    case OnboardingStep::name:
        return QStringLiteral("name");
    case OnboardingStep::invite:
        return QStringLiteral("invite");
    case OnboardingStep::firstShot:
        return QStringLiteral("firstShot");
    }
    return QString();
}

template <>
std::optional<OnboardingStep> fromString<OnboardingStep>(QStringView text)
{
    return caseNamed<OnboardingStep>(text, allOnboardingSteps);
}

QList<OnboardingStep> onboardingSteps(const QString& modeRaw, const QString& agentRaw)
{
    using S = OnboardingStep;
    if (modeRaw == QLatin1String("review"))
        return {S::role, S::name, S::permissions, S::voice, S::invite, S::firstShot};
    QList<S> steps{S::role, S::agent};
    if (agentRaw != QLatin1String("chat"))
        steps.append(S::project);
    steps.append({S::permissions, S::voice, S::firstShot});
    return steps;
}

qsizetype onboardingIndex(const QList<OnboardingStep>& steps, OnboardingStep step)
{
    const qsizetype index = steps.indexOf(step);
    return index < 0 ? 0 : index;
}

OnboardingStep onboardingMove(const QList<OnboardingStep>& steps, OnboardingStep step, int delta)
{
    if (steps.isEmpty())
        return step;
    const qsizetype target = std::clamp<qsizetype>(onboardingIndex(steps, step) + delta, 0, steps.size() - 1);
    return steps.at(target);
}

OnboardingStep storedOnboardingStep(const QString& stored)
{
    return fromString<OnboardingStep>(stored).value_or(OnboardingStep::role);
}

} // namespace tolvan

#pragma once

#include "core/EnumText.h"

#include <QList>
#include <QString>

#include <array>

namespace tolvan {

// The steps of the first-run walkthrough; the raw value is the case name and
// is what the settings store as the step to resume at.
enum class OnboardingStep { role, agent, project, permissions, voice, name, invite, firstShot };

inline constexpr std::array<OnboardingStep, 8> allOnboardingSteps{
    OnboardingStep::role,  OnboardingStep::agent, OnboardingStep::project, OnboardingStep::permissions,
    OnboardingStep::voice, OnboardingStep::name,  OnboardingStep::invite,  OnboardingStep::firstShot};

QString toString(OnboardingStep step);
template <>
std::optional<OnboardingStep> fromString<OnboardingStep>(QStringView text);

// The steps for the stored mode and agent. Only the exact mode "review"
// takes the review list; any other mode is build. Build drops the project
// step only for the exact agent "chat": an unknown agent keeps it.
QList<OnboardingStep> onboardingSteps(const QString& modeRaw, const QString& agentRaw);

// The position of `step` in `steps`, or 0 when it is not there: the one rule
// behind the dots, the counter, Back and moving.
qsizetype onboardingIndex(const QList<OnboardingStep>& steps, OnboardingStep step);

// The step `delta` places from `step`, held inside the list.
OnboardingStep onboardingMove(const QList<OnboardingStep>& steps, OnboardingStep step, int delta);

// The step to open at when none is given: the stored one, or role when the
// stored text names no step.
OnboardingStep storedOnboardingStep(const QString& stored);

} // namespace tolvan

#include "core/StartupReport.h"

#include "core/AppLanguage.h"
#include "core/BuildInfo.h"
#include "core/ChatOutput.h"
#include "core/Device.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/SystemFacts.h"

#include <QCoreApplication>
#include <QLocale>

namespace tolvan::StartupReport {
namespace {

QString word(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orQuestionMark(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}

QString machineLine(const SystemFacts& system)
{
    // Values from firmware and files are cleaned so that a stray line feed
    // cannot split the log line.
    QString product = Device::clean(system.dmiProductName());
    if (product.isEmpty())
        product = Device::clean(system.deviceTreeModel());
    return QStringLiteral("=== Tolvan ") + orQuestionMark(BuildInfo::version()) + QStringLiteral(" (")
           + orQuestionMark(BuildInfo::build()) + QStringLiteral(") · ") + Device::clean(system.osPrettyName())
           + QStringLiteral(" (") + Device::clean(system.kernelRelease()) + QStringLiteral(") · ") + product
           + QStringLiteral(" ===");
}

QString languageLine(const Preferences& preferences)
{
    const QStringList system = QLocale::system().uiLanguages();
    return QStringLiteral("language: loaded=") + loadedAppLanguage() + QStringLiteral(" setting=")
           + toString(currentAppLanguage(preferences)) + QStringLiteral(" system=")
           + (system.isEmpty() ? QStringLiteral("?") : system.first());
}

QString settingsLine(const Preferences& preferences, const Catalog& catalog)
{
    const QString agent = preferences.agentRaw();
    const QString preset = preferences.presetID();
    const QString chatOutput = preferences.chatOutputRaw();
    return QStringLiteral("trigger=") + preferences.trigger().logName()
           + QStringLiteral(" agent=") + (catalog.agents.contains(agent) ? agent : QStringLiteral("claudeCode"))
           + QStringLiteral(" preset=") + (catalog.presetIds.contains(preset) ? preset : QStringLiteral("claude-full"))
           + QStringLiteral(" copyToClipboard=") + word(preferences.copyToClipboard())
           + QStringLiteral(" chatOutput=")
           + (fromString<ChatOutput>(chatOutput) ? chatOutput : QStringLiteral("textOnImage"))
           + QStringLiteral(" saveTo=") + Log::shortPath(preferences.saveDirectoryPath());
}

} // namespace

QList<Line> lines(const PermissionWatcher& permissions, const Catalog& catalog, const Preferences& preferences,
                  const SystemFacts& system)
{
    QList<Line> report{
        {Log::Category::app, machineLine(system)},
        {Log::Category::app, languageLine(preferences)},
        // Linux programs carry no code signature the permissions depend on.
        {Log::Category::app, QStringLiteral("signature: none (Linux build)")},
        {Log::Category::app, QStringLiteral("bundle: ") + Log::shortPath(QCoreApplication::applicationFilePath())},
        {Log::Category::permissions, QStringLiteral("accessibility=") + word(permissions.accessibility())
                                         + QStringLiteral(" screenRecording=") + word(permissions.screenRecording())
                                         + QStringLiteral(" needsRelaunch=") + word(permissions.needsRelaunch())},
        {Log::Category::settings, settingsLine(preferences, catalog)},
    };
    // A mailbox service other than the build's own is named, so that a log
    // shows where this run's requests went.
    if (qEnvironmentVariableIsSet("TOLVAN_MAILBOX_URL"))
        report.append({Log::Category::app, QStringLiteral("mailbox: ")
                                               + Device::clean(qEnvironmentVariable("TOLVAN_MAILBOX_URL"))
                                               + QStringLiteral(" (TOLVAN_MAILBOX_URL)")});
    return report;
}

void write(const PermissionWatcher& permissions, const Catalog& catalog, const SystemFacts& system)
{
    for (const auto& [category, message] : lines(permissions, catalog, Preferences::shared(), system))
        Log::write(Log::Level::info, category, message);
}

} // namespace tolvan::StartupReport

#pragma once

// The capture service with its page flows over a drawn world: a scripted
// overlay chooses, the drawn browser page is captured by the engine, the
// shots are saved into a real session in a temporary folder, and the toasts
// are kept for the test.
#include "capture/ShotFixture.h"
#include "platform/Platform.h"
#include "core/Toast.h"
#include "page/PageService.h"
#include "page/PageWorld.h"
#include "session/Session.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tolvan::test {

class PageFlowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setSaveDirectoryPath(temp.path() + "/shots");
        prefs->setCopyToClipboard(false);
        prefs->setRedactSecrets(false);
        prefs->setPlaySound(false);
        auto scripted = std::make_unique<ScriptedBackend>();
        backend = scripted.get();
        service = std::make_unique<ScreenshotService>(std::move(scripted), prefs.get());
        service->setPreflight([] { return true; });
        world->page = drawnPage(48, 1500);
        flows = std::make_unique<PageService>(*service, *prefs, Platform::shared());
        flows->setPartsMaker([this](QScreen*, const QRectF&, const std::optional<ScriptableBrowser>& found,
                                    const std::optional<QString>&) { return worldParts(world, bool(found)); });
        flows->setBrowserFinder([this](const std::optional<QString>&, std::optional<qint32>) { return browser; });
        service->setPageFlows(flows.get());
        Toast::setPresenter([this](const QString& message, double seconds) {
            toasts.append(message);
            toastSeconds = seconds;
        });
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        service->setPageFlows(nullptr);
        flows.reset();
        service.reset();
    }

    Session lastSession() const
    {
        return Session::load(service->sessions().currentDirectory()).value_or(Session{});
    }

    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    ScriptedBackend* backend = nullptr;
    std::unique_ptr<ScreenshotService> service;
    std::shared_ptr<World> world = std::make_shared<World>();
    std::optional<ScriptableBrowser> browser; // what the browser finder answers
    std::unique_ptr<PageService> flows;
    QStringList toasts;
    double toastSeconds = 0;
};

} // namespace tolvan::test

#pragma once

// The settings fixture with a dictation controller over an engine the test
// scripts: whether the model is on disk, a download it drives, loads that
// finish at once or when released.
#include "settings/SettingsFixture.h"
#include "platform/Platform.h"
#include "speech/DictationController.h"
#include "speech/SpeechCapture.h"
#include "speech/ScriptedEngine.h"

#include <memory>

namespace tolvan::test {

class SpeechModelFixture : public SettingsFixture {
protected:
    ScriptedEngine* engine = nullptr;
    std::unique_ptr<DictationController> dictation;

    // The model is not in memory yet; `holdLoads` keeps loading it until the
    // test calls engine->finishLoads().
    void makeController(bool present, bool holdLoads = false)
    {
        auto owned = std::make_unique<ScriptedEngine>();
        engine = owned.get();
        engine->present = present;
        engine->loaded = false;
        engine->holdLoads = holdLoads;
        DictationServices services;
        services.makeCapture = [] { return std::make_unique<SpeechCapture>(Platform::shared().audioInput()); };
        services.microphoneAllowed = [] { return true; };
        services.notify = [](const QString&, const QString&) { return true; };
        services.askNotifyIfNotYet = [] {};
        services.toast = [](const QString&, double) {};
        services.clock = &clock;
        dictation = std::make_unique<DictationController>(std::move(owned), prefs, services);
    }
};

} // namespace tolvan::test

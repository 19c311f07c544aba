#pragma once

#include "speech/SpeechEngine.h"

#include <QPromise>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolvan::test {

// An engine whose answers the test gives: the model's presence, loads and
// transcriptions that finish at once or when released, a download the test
// drives.
class ScriptedEngine final : public SpeechEngine {
public:
    bool present = true;
    bool loaded = true;
    bool holdLoads = false;
    bool holdPasses = false;
    // The text of a pass over `samples` samples.
    std::function<QString(std::size_t samples)> textOf = [](std::size_t samples) {
        return QStringLiteral("heard %1").arg(samples);
    };
    std::vector<std::size_t> passes; // sample counts, in the order asked
    std::vector<std::pair<std::size_t, std::shared_ptr<QPromise<Result<QString>>>>> heldPasses;
    std::vector<std::shared_ptr<QPromise<Result<void>>>> heldLoads;
    std::shared_ptr<QPromise<Result<void>>> downloading;
    std::function<void(double)> progress;
    int aborts = 0;
    int unloads = 0;

    bool modelPresent() const override { return present; }
    qint64 downloadSize() const override { return 547LL * 1024 * 1024; }
    QStringList diskFolders() const override { return {}; }
    QFuture<Result<void>> download(std::function<void(double)> report) override
    {
        progress = std::move(report);
        downloading = std::make_shared<QPromise<Result<void>>>();
        downloading->start();
        return downloading->future();
    }
    void abortDownload() override { ++aborts; }
    bool isLoaded() const override { return loaded; }
    QFuture<Result<void>> load() override
    {
        auto promise = std::make_shared<QPromise<Result<void>>>();
        promise->start();
        if (holdLoads) {
            heldLoads.push_back(promise);
        } else {
            loaded = true;
            promise->addResult(Result<void>{});
            promise->finish();
        }
        return promise->future();
    }
    void finishLoads()
    {
        loaded = true;
        for (const auto& promise : std::exchange(heldLoads, {})) {
            promise->addResult(Result<void>{});
            promise->finish();
        }
    }
    void unload() override
    {
        loaded = false;
        ++unloads;
    }
    QFuture<Result<QString>> transcribe(std::vector<float> samples, const QString&) override
    {
        passes.push_back(samples.size());
        auto promise = std::make_shared<QPromise<Result<QString>>>();
        promise->start();
        if (holdPasses) {
            heldPasses.emplace_back(samples.size(), promise);
        } else {
            promise->addResult(textOf(samples.size()));
            promise->finish();
        }
        return promise->future();
    }
    void finishPasses()
    {
        for (const auto& [samples, promise] : std::exchange(heldPasses, {})) {
            promise->addResult(textOf(samples));
            promise->finish();
        }
    }
};

} // namespace tolvan::test

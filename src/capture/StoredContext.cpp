#include "capture/StoredContext.h"

#include "core/Preferences.h"
#include "secrets/SecretText.h"
#include "session/ContextProbe.h"

namespace tolvan::StoredContext {

CaptureContext of(const CaptureContext& context, bool review, const Preferences& prefs, const QStringList& found)
{
    CaptureContext stored = review ? ContextProbe::forReview(context, prefs.reviewSendWindowTitles()) : context;
    if (!prefs.hidesSecrets())
        return stored;
    for (std::optional<QString>* text : {&stored.app, &stored.windowTitle})
        if (*text)
            **text = SecretText::masked(**text, found);
    return stored;
}

} // namespace tolvan::StoredContext

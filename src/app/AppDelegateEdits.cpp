// The maker's received edits: opening package files, the "Edits" window and
// its actions, made on first use over the program's stores.
#include "app/AppDelegate.h"

#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "island/NotchLauncher.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "review/EditsActions.h"
#include "review/Prompts.h"

#include <QPointer>

namespace tolvan {

EditsActions& AppDelegate::edits()
{
    if (!m_edits) {
        Prompts& prompts = Prompts::program();
        prompts.setFocus(m_platform.windowFocus());
        ScreenshotService* service = m_service.get();
        m_edits = std::make_unique<EditsActions>(EditsActions::Services{
            .inbox = FeedbackInbox::shared(),
            .board = BoardStore::shared(),
            .prefs = Preferences::shared(),
            .prompts = prompts,
            .copyForChat = [service](const QList<ChatPicture::Block>& blocks, const std::optional<QImage>& overview,
                                     const QString& title) { return service->copyEditsForChat(blocks, overview, title); },
        });
        QPointer<AppDelegate> self(this);
        m_edits->makeInvite = [self] {
            if (self)
                self->makeInvite();
        };
    }
    return *m_edits;
}

void AppDelegate::startEdits()
{
    const QPointer<AppDelegate> weak(this);
    m_router.receivePackage = [weak](const QString& path) {
        if (weak)
            weak->edits().receivePackage(path);
    };
    inboxOpener = [weak] {
        if (!weak)
            return;
        if (weak->m_launcher)
            weak->m_launcher->used(QStringLiteral("edits"));
        weak->edits().showInbox();
    };
}

} // namespace tolvan

// The reviewer's "My edits" window: the opener every route to it ends in
// (the menu's row, the launcher's item and its news, a tapped notice,
// --taskbar-action=myEdits), set at launch.
#include "app/AppDelegate.h"

#include "inbox/SentStore.h"
#include "island/NotchLauncher.h"
#include "review/MyEditsView.h"
#include "review/OnScreen.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvan {

void AppDelegate::startMyEdits()
{
    const QPointer<AppDelegate> weak(this);
    myEditsOpener = [weak] {
        if (weak)
            weak->openMyEdits();
    };
}

void AppDelegate::openMyEdits()
{
    if (m_launcher)
        m_launcher->used(QStringLiteral("edits"));
    ReviewActions& actions = review();
    Prompts& prompts = Prompts::program();
    if (prompts.held(m_myEditsWindow.get())) {
        prompts.bringForward(m_myEditsWindow.get());
        return;
    }
    // A closed window (or one gone from the screen) is never shown again: a
    // new one starts from scratch.
    const QPointer<AppDelegate> weak(this);
    const QPointer<ReviewActions> review(&actions);
    MyEditsView::Verdict onVerdict = [weak, review](const SentStore::Sent& item, bool accept,
                                                    const QString& comment) {
        if (!weak || !review)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return review->sendVerdict(item, accept, comment);
    };
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("myEditsWindow"));
    window->setWindowTitle(QCoreApplication::translate("tolvan::MyEditsView", "My edits"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new MyEditsView(SentStore::shared(), std::move(onVerdict), &ReviewActions::session);
    view->setFetch([review] { return review ? review->checkReplies() : QtFuture::makeReadyFuture(); });
    layout->addWidget(view);
    window->resize(1180, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_myEditsWindow = std::move(window);
    prompts.bringForward(m_myEditsWindow.get());
    OnScreen::watch(m_myEditsWindow.get());
    m_myEditsFetch = SentStore::shared().fetchReplies().then([](const QList<SentStore::Sent>&) {});
}

} // namespace tolvan

#pragma once

class QWidget;

namespace tolvan {
class WelcomeView;
}

// The walkthrough's pages, built afresh each time the view shows or rebuilds
// a step. They keep nothing of their own: every choice goes straight into
// the settings, every action through the view's actions.
namespace tolvan::welcome {

QWidget* rolePage(WelcomeView& view);
QWidget* agentPage(WelcomeView& view);
QWidget* projectPage(WelcomeView& view);
QWidget* permissionsPage(WelcomeView& view);
QWidget* voicePage(WelcomeView& view);
QWidget* namePage(WelcomeView& view);
QWidget* invitePage(WelcomeView& view);
QWidget* firstShotPage(WelcomeView& view);

} // namespace tolvan::welcome

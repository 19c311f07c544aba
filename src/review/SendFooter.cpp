/*
 * Builds the bottom of a sending window into a given column and hands back pointers to its four
 * parts. The window keeps the returned struct and calls `show` with the latest problem and sending
 * state; `add` only lays the parts out and leaves all connections to the caller.
 */
#include "review/SendFooter.h"

#include "island/GlassButton.h"
#include "review/ReviewLook.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan {

SendFooter SendFooter::add(QVBoxLayout& column, const QWidget& window, const QColor& problemColour, QWidget* lead)
{
    SendFooter made;
    // The problem line starts empty and hidden, so it takes up no room until `show` gives it a
    // text.
    made.problem = ReviewLook::label(QString(), 12);
    made.problem->setWordWrap(true);
    ReviewLook::paint(made.problem, problemColour);
    made.problem->hide();
    column.addWidget(made.problem);

    auto* row = new QHBoxLayout;
    if (lead)
        row->addWidget(lead, 1);
    made.progress = new QWidget;
    made.progress->setObjectName(QStringLiteral("sending"));
    auto* progressRow = new QHBoxLayout(made.progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator that never reports a value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    progressRow->addWidget(spinner);
    auto* sendingText = ReviewLook::label(QCoreApplication::translate("tolvan::SendFooter", "Sending…"), 12);
    ReviewLook::paint(sendingText, ReviewLook::secondary(&window));
    progressRow->addWidget(sendingText);
    made.progress->hide();
    row->addWidget(made.progress);
    // Without a lead the progress stands at the left, the buttons at the right.
    if (!lead)
        row->addStretch();
    made.cancel = new QPushButton(QCoreApplication::translate("tolvan::SendFooter", "Cancel"));
    made.cancel->setObjectName(QStringLiteral("cancel"));
    made.cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Auto-default is off, so Return goes to the default send button rather than to Cancel.
    made.cancel->setAutoDefault(false);
    glassButton(made.cancel, false);
    row->addWidget(made.cancel);
    made.send = new QPushButton;
    made.send->setObjectName(QStringLiteral("send"));
    made.send->setDefault(true);
    glassButton(made.send, true);
    row->addWidget(made.send);
    column.addLayout(row);
    return made;
}

void SendFooter::show(const std::optional<QString>& problemText, bool sending) const
{
    problem->setText(problemText.value_or(QString()));
    // The line's visibility follows whether a problem was given: an empty string still shows the
    // line, while none hides it.
    problem->setVisible(problemText.has_value());
    progress->setVisible(sending);
}

} // namespace tolvan

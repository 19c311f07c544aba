// The walkthrough's pages of the review path: the reviewer's name and the
// invite of the person whose work they check.
#include "core/Preferences.h"
#include "mailbox/Mailbox.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsRow.h"
#include "settings/WelcomeCard.h"
#include "settings/WelcomePages.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvan::welcome {

namespace {

QVBoxLayout* column(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return layout;
}

// Nothing but spaces of any kind and tabs: line breaks count as text, the
// receiver judges those.
bool onlyHorizontalSpace(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    });
}

} // namespace

QWidget* namePage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page);
    layout->addWidget(new Title(
        QCoreApplication::translate("WelcomePages", "Your name"),
        QCoreApplication::translate("WelcomePages", "How the person whose work you check will see you next to your edits.")));
    auto* field = new QLineEdit(prefs.reviewerName());
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QCoreApplication::translate("WelcomePages", "Name"));
    field->setFixedWidth(220);
    // Stored as typed, with no limit: the name shown to others is trimmed
    // where it is read.
    QObject::connect(field, &QLineEdit::textEdited, &prefs, [&prefs](const QString& text) { prefs.setReviewerName(text); });
    layout->addWidget(new Card({new SettingsRow(QCoreApplication::translate("WelcomePages", "Name"), QString(), field)}));
    layout->addStretch(1);
    return page;
}

QWidget* invitePage(WelcomeView& view)
{
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page);
    layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "The invite"),
                                QCoreApplication::translate("WelcomePages",
                                                            "The person whose work you check makes a link in their "
                                                            "Tolvan and sends it to you. Open it, or paste it here.")));
    const std::optional<std::pair<QString, QString>> recipient = view.currentRecipient();
    QList<QWidget*> rows;
    if (recipient) {
        QWidget* added = SettingsBlocks::doneMark(QCoreApplication::translate("WelcomePages", "Added"));
        added->setObjectName(QStringLiteral("added"));
        rows.append(new SettingsRow(QCoreApplication::translate("WelcomePages", "Edits go to %1").arg(recipient->first),
                                    recipient->second, added));
    }

    auto* paste = new QWidget;
    auto* pasteRow = new QHBoxLayout(paste);
    pasteRow->setContentsMargins(0, 12, 0, 12);
    pasteRow->setSpacing(8);
    auto* field = new QLineEdit(view.inviteText());
    field->setObjectName(QStringLiteral("inviteField"));
    field->setPlaceholderText(Mailbox::config().webAddress + QStringLiteral("/i#…"));
    pasteRow->addWidget(field, 1);
    auto* add = new QPushButton(QCoreApplication::translate("WelcomePages", "Add"));
    add->setObjectName(QStringLiteral("addInvite"));
    pasteRow->addWidget(add);
    // Nothing here accepts an invite yet: the field and the button say so
    // rather than take text that would go nowhere.
    const bool canAccept = bool(view.actions().onAcceptInvite);
    field->setEnabled(canAccept);
    const auto update = [add, canAccept](const QString& text) { add->setEnabled(canAccept && !onlyHorizontalSpace(text)); };
    update(field->text());
    QObject::connect(field, &QLineEdit::textChanged, add, [&view, update](const QString& text) {
        view.inviteText() = text;
        update(text);
    });
    QObject::connect(add, &QPushButton::clicked, &view, [&view, field] {
        const QString text = view.inviteText();
        // Cleared first: the acceptance may show its own alerts, and the
        // field is empty once they are gone.
        field->clear();
        view.inviteText().clear();
        if (view.actions().onAcceptInvite)
            view.actions().onAcceptInvite(text);
    });
    rows.append(paste);
    layout->addWidget(new Card(rows));

    if (!recipient) {
        auto* hint = new QLabel(
            QCoreApplication::translate("WelcomePages", "No link yet? You can go on: add it later from the Tolvan menu."));
        hint->setObjectName(QStringLiteral("inviteHint"));
        QFont small = hint->font();
        small.setPixelSize(12);
        hint->setFont(small);
        hint->setWordWrap(true);
        hint->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hint);
    }
    layout->addStretch(1);
    return page;
}

} // namespace tolvan::welcome

// The walkthrough's last page: it makes sure shots can be taken, invites the
// first one, says what to do with it once it is saved, and introduces the
// island at the top of the screen.
#include "core/ModifierKey.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "session/Delivery.h"
#include "session/PasteboardWriter.h"
#include "settings/WelcomeFirstShot.h"
#include "settings/WelcomeKeyHint.h"
#include "settings/WelcomeNotchGlyph.h"
#include "settings/WelcomePages.h"
#include "settings/WelcomeTitle.h"
#include "settings/WelcomeView.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan::welcome {

namespace {

// Texts here may carry a folder's or a person's name: never read as markup.
QLabel* wrapping(const QString& text)
{
    // Plain text shows a name as typed, even one with angle brackets or ampersands.
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Built on wrapping, so secondary text is plain and wrapped too. 12 px in the placeholder role
// gives the muted look. A caller that needs a single line, such as keyRow, turns wrapping off
// afterwards.
QLabel* secondary(const QString& text)
{
    QLabel* label = wrapping(text);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Zero margins let nested rows line up with the page's left edge; only the gaps between items are
// set.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A four-pointed sparkle in the secondary colour, 12 tall.
QLabel* sparkle(const QColor& colour)
{
    // Filled transparent first, since a new QImage holds undefined pixels and only the star is
    // painted over them.
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath star;
        const QPointF c(6, 6);
        // Four quadratic curves run from top to right to bottom to left and back, each pulled
        // toward the centre (6, 6). This pinches the sides inward, leaving points at the middle of
        // each edge.
        star.moveTo(c.x(), 0);
        star.quadTo(c, QPointF(12, c.y()));
        star.quadTo(c, QPointF(c.x(), 12));
        star.quadTo(c, QPointF(0, c.y()));
        star.quadTo(c, QPointF(c.x(), 0));
        p.fillPath(star, colour);
    }
    // The painter's scope closed above, so painting is finished before the image becomes a pixmap.
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(12, 12);
    return label;
}

// The command as the user types it, on a rounded field.
class CommandChip : public QLabel {
public:
    // A fixed size policy makes the chip hug its text plus the 12/6 margins. Mouse selection lets
    // the command be copied by hand as well as with the Copy button.
    explicit CommandChip(const QString& command) : QLabel(command)
    {
        setObjectName(QStringLiteral("command"));
        setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(15);
        mono.setWeight(QFont::DemiBold);
        setFont(mono);
        setContentsMargins(12, 6, 12, 6);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The rounded Base ground is painted and its painter ended before QLabel opens its own
            // painter to draw the text on top.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(shape, palette().color(QPalette::Base));
        }
        QLabel::paintEvent(event);
    }
};

// The island block's ground: the text colour, faint.
class IslandCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // WindowText at alpha 0.045 gives a tint that follows the theme: faintly dark on light
        // themes and faintly light on dark ones.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.045f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, fill);
    }
};

// Stands in for the whole page while shots cannot be taken: only a title and the way back. The
// caller adds the stretch and returns.
void blockedState(WelcomeView& view, QVBoxLayout* layout)
{
    layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "Almost there"),
                                QCoreApplication::translate("WelcomePages", "Tolvan cannot take screenshots yet: allow the screenshot key and screen capture.")));
    auto* back = new QPushButton(QCoreApplication::translate("WelcomePages", "Back to permissions"));
    back->setObjectName(QStringLiteral("backToPermissions"));
    // Not at once: the button is part of the page the step change replaces.
    QObject::connect(back, &QPushButton::clicked, &view, [&view] {
        QMetaObject::invokeMethod(&view, [&view] { view.setStep(OnboardingStep::permissions); }, Qt::QueuedConnection);
    });
    layout->addWidget(back, 0, Qt::AlignLeft);
}

// The screenshot key as caps, and its side.
QLayout* keyRow(const Preferences& prefs)
{
    const Trigger trigger = prefs.trigger();
    QHBoxLayout* keys = row(8);
    keys->addWidget(new KeyHint(keyCapSymbol(trigger.key)), 0, Qt::AlignVCenter);
    // A double tap shows the same cap twice, then the caption, for example two caps and "right,
    // twice".
    if (trigger.isDoubleTap())
        keys->addWidget(new KeyHint(keyCapSymbol(trigger.key)), 0, Qt::AlignVCenter);
    QLabel* caption = secondary(keyCaption(trigger));
    // Kept on one line so the caption stays beside the caps instead of wrapping narrow.
    caption->setWordWrap(false);
    caption->setObjectName(QStringLiteral("keyCaption"));
    keys->addWidget(caption, 0, Qt::AlignVCenter);
    keys->addStretch(1);
    return keys;
}

// Asks nextAfterShot which step follows, from the current settings and delivery, and always shows
// its text. Controls are added only for skillMissing (an install button) and project (the command
// chip with Copy, plus the alternative when there is one). Every other kind is the text alone.
QWidget* nextStepBlock(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    const NextAfterShot next = nextAfterShot(prefs, Delivery::current(prefs));
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("nextStep"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(wrapping(next.text));
    if (next.kind == NextAfterShot::Kind::skillMissing) {
        auto* add = new QPushButton(QCoreApplication::translate("WelcomePages", "Add %1").arg(next.command));
        add->setObjectName(QStringLiteral("addSkill"));
        // The folder is read when the page is built and captured by value. A click with no folder
        // or no install action wired only rebuilds.
        const std::optional<QString> folder = prefs.projectURL();
        QObject::connect(add, &QPushButton::clicked, &view, [&view, folder] {
            if (folder && view.actions().onInstallSkill)
                view.actions().onInstallSkill(*folder);
            // Rebuilt either way, so the page asks nextAfterShot again and shows what the settings
            // now say.
            view.rebuildLater();
        });
        layout->addWidget(add, 0, Qt::AlignLeft);
    } else if (next.kind == NextAfterShot::Kind::project) {
        QHBoxLayout* command = row(10);
        command->addWidget(new CommandChip(next.command), 0, Qt::AlignVCenter);
        // The label comes from view.copied(), so a page rebuilt after a copy still reads Copied.
        auto* copy = new QPushButton(view.copied() ? QCoreApplication::translate("WelcomePages", "Copied") : QCoreApplication::translate("WelcomePages", "Copy"));
        copy->setObjectName(QStringLiteral("copy"));
        QObject::connect(copy, &QPushButton::clicked, &view, [&view, copy, text = next.command] {
            // Not the program's own output: a later move of a session must
            // not rewrite what the user copied here.
            PasteboardWriter::writePrivate(text);
            // The view remembers the copy for later rebuilds. The text is also changed here
            // because no rebuild follows this click.
            view.setCopied();
            copy->setText(QCoreApplication::translate("WelcomePages", "Copied"));
        });
        command->addWidget(copy, 0, Qt::AlignVCenter);
        command->addStretch(1);
        layout->addLayout(command);
        if (next.alternative)
            layout->addWidget(secondary(*next.alternative));
    }
    return block;
}

// Returns null when noProjectOffer has nothing to say, so the caller adds nothing. Otherwise the
// offer takes the stretch beside a button that runs the view's choose action, if wired, and then
// rebuilds so the page follows the new folder.
QWidget* projectOffer(WelcomeView& view)
{
    const std::optional<QString> offer = noProjectOffer(view.preferences());
    if (!offer)
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("projectOffer"));
    QHBoxLayout* layout = row(10);
    box->setLayout(layout);
    layout->addWidget(secondary(*offer), 1, Qt::AlignTop);
    auto* choose = new QPushButton(QCoreApplication::translate("WelcomePages", "Choose project folder…"));
    QObject::connect(choose, &QPushButton::clicked, &view, [&view] {
        if (view.actions().onChooseProject)
            view.actions().onChooseProject();
        view.rebuildLater();
    });
    layout->addWidget(choose, 0, Qt::AlignTop);
    return box;
}

// Null when the view knows no main notch, so the block is left out. A rectangle of width 0 still
// counts and gets the virtual island texts from islandExplanation.
QWidget* islandBlock(WelcomeView& view)
{
    const std::optional<QRectF> notch = view.mainNotch();
    if (!notch)
        return nullptr;
    auto* card = new IslandCard;
    card->setObjectName(QStringLiteral("island"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* glyph = new NotchGlyph;
    glyph->setContentsMargins(0, 0, 0, 0);
    auto* glyphColumn = new QVBoxLayout;
    // A 2 px top margin and a stretch below hold the glyph at the top, near the heading's line,
    // however tall the wrapped explanation grows.
    glyphColumn->setContentsMargins(0, 2, 0, 0);
    glyphColumn->addWidget(glyph);
    glyphColumn->addStretch(1);
    layout->addLayout(glyphColumn);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    auto* heading = new QLabel(QCoreApplication::translate("WelcomePages", "Hints are in the island"));
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    texts->addWidget(heading);
    texts->addWidget(secondary(islandExplanation(*notch, view.preferences().notchRest())));
    auto* show = new QPushButton(QCoreApplication::translate("WelcomePages", "Show"));
    show->setObjectName(QStringLiteral("showIsland"));
    QFont small = show->font();
    small.setPixelSize(12);
    show->setFont(small);
    show->setCursor(Qt::PointingHandCursor);
    show->setFlat(true);
    // A link, not a button: its own sheet keeps the view's button look off.
    // The accent reads on dark themes too, where many leave the link colour dark.
    show->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                                       "color: palette(highlight); text-align: left; }"));
    // The view shows its greeting from the island, so the user sees the island itself rather than
    // only reading about it.
    QObject::connect(show, &QPushButton::clicked, &view, [&view] { view.greetFromNotch(); });
    texts->addWidget(show, 0, Qt::AlignLeft);
    // Stretch 1 gives the texts all the width the glyph column leaves.
    layout->addLayout(texts, 1);
    return card;
}

} // namespace

// Three states, checked in order. Without a watcher or with any permission missing, only the
// blocked state shows. After the first shot, the page shows Got it and the next step; before it,
// All set, the key and an invitation to try. Both of the latter states then add the project offer
// and the island block when they apply, and always the sharing note.
QWidget* firstShotPage(WelcomeView& view)
{
    Preferences& prefs = view.preferences();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    const PermissionWatcher* watcher = view.permissions();
    // A missing watcher counts as not granted, so the page shows the way back rather than an
    // invitation it cannot vouch for.
    const bool granted = watcher && watcher->allGranted();
    if (!granted) {
        blockedState(view, layout);
        layout->addStretch(1);
        return page;
    }

    if (view.tookShot()) {
        layout->addWidget(new Title(QCoreApplication::translate("WelcomePages", "Got it")));
        layout->addWidget(nextStepBlock(view));
    } else {
        const std::optional<std::pair<QString, QString>> recipient = view.currentRecipient();
        // Only the recipient's first element, the name, goes into the detail; without a recipient
        // allSetDetail gets nullopt.
        auto* title = new Title(QCoreApplication::translate("WelcomePages", "All set"), allSetDetail(prefs, recipient ? std::optional(recipient->first)
                                                                              : std::nullopt));
        // The detail may carry that name, so it is plain text like the other labels here.
        title->detail()->setTextFormat(Qt::PlainText);
        layout->addWidget(title);
        layout->addLayout(keyRow(prefs));
        QHBoxLayout* tryIt = row(6);
        // Coloured from the page's placeholder role, so the star matches the secondary text beside
        // it.
        tryIt->addWidget(sparkle(page->palette().color(QPalette::PlaceholderText)), 0, Qt::AlignVCenter);
        tryIt->addWidget(secondary(QCoreApplication::translate("WelcomePages", "You can try it right now — the first screenshot shows up here.")), 1);
        layout->addLayout(tryIt);
    }
    if (QWidget* offer = projectOffer(view))
        layout->addWidget(offer);
    if (QWidget* island = islandBlock(view)) {
        // Added to the layout's 14 px spacing, giving 20 px above the island card.
        layout->addSpacing(6);
        layout->addWidget(island);
    }
    // Said whether sharing is on or off: it is what sharing would send.
    layout->addSpacing(6);
    QLabel* note = secondary(QCoreApplication::translate("WelcomePages", "Tolvan shares only anonymous daily numbers — how many screenshots, and how many tokens "
                                "and how much time were saved — to add up the numbers of all users. You can switch it "
                                "off in Settings → Statistics."));
    note->setObjectName(QStringLiteral("sharingNote"));
    layout->addWidget(note);
    layout->addStretch(1);
    return page;
}

} // namespace tolvan::welcome

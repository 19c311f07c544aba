<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FeedbackInbox</name>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n screenshot</numerusform>
            <numerusform>%n screenshots</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MailboxNews</name>
    <message numerus="yes">
        <source>Edits from %@: %n screenshots — open them in the island or the menu</source>
        <translation>
            <numerusform>Edits from %@: %n screenshot — open it in the island or the menu</numerusform>
            <numerusform>Edits from %@: %n screenshots — open them in the island or the menu</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ReviewerNews</name>
    <message numerus="yes">
        <source>%@ made %n edits — check them in My edits (the island or the menu)</source>
        <translation>
            <numerusform>%@ made %n edit — check it in My edits (the island or the menu)</numerusform>
            <numerusform>%@ made %n edits — check them in My edits (the island or the menu)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ScreenshotService</name>
    <message numerus="yes">
        <source>%n areas</source>
        <translation>
            <numerusform>%n area</numerusform>
            <numerusform>%n areas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n token</numerusform>
            <numerusform>≈%n tokens</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n token</numerusform>
            <numerusform>%n tokens</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SecretReview</name>
    <message numerus="yes">
        <source>Hide %n and continue</source>
        <translation>
            <numerusform>Hide %n and continue</numerusform>
            <numerusform>Hide %n and continue</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::MenuModel</name>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n screenshot</numerusform>
            <numerusform>%n screenshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n note</numerusform>
            <numerusform>%n notes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::MenuSections</name>
    <message numerus="yes">
        <source>%n edits</source>
        <translation>
            <numerusform>%n edit</numerusform>
            <numerusform>%n edits</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::OverlayPrices</name>
    <message numerus="yes">
        <source>%n areas</source>
        <translation>
            <numerusform>%n area</numerusform>
            <numerusform>%n areas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n token</numerusform>
            <numerusform>≈%n tokens</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n token</numerusform>
            <numerusform>%n tokens</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::PageReviewBar</name>
    <message numerus="yes">
        <source>Edits along the page · places: %n</source>
        <translation>
            <numerusform>Edits along the page · places: %n</numerusform>
            <numerusform>Edits along the page · places: %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::PageService</name>
    <message numerus="yes">
        <source>The page is long: taken up to the limit · %n parts</source>
        <translation>
            <numerusform>The page is long: taken up to the limit · %n part</numerusform>
            <numerusform>The page is long: taken up to the limit · %n parts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · ≈%n tokens</source>
        <translation>
            <numerusform> · ≈%n token</numerusform>
            <numerusform> · ≈%n tokens</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The page changed while scrolling: taken up to there · %n parts</source>
        <translation>
            <numerusform>The page changed while scrolling: taken up to there · %n part</numerusform>
            <numerusform>The page changed while scrolling: taken up to there · %n parts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Page captured: %n parts</source>
        <translation>
            <numerusform>Page captured: %n part</numerusform>
            <numerusform>Page captured: %n parts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Saved · places on the page: %n</source>
        <translation>
            <numerusform>Saved · places on the page: %n</numerusform>
            <numerusform>Saved · places on the page: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Page notes saved: %n places</source>
        <translation>
            <numerusform>Page notes saved: %n place</numerusform>
            <numerusform>Page notes saved: %n places</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::ProjectPage</name>
    <message numerus="yes">
        <source>%n folders moved to the Trash.</source>
        <translation>
            <numerusform>%n folder moved to the Trash.</numerusform>
            <numerusform>%n folders moved to the Trash.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::EditsActions</name>
    <message numerus="yes">
        <source>Edits from %@: %n screenshots</source>
        <translation>
            <numerusform>Edits from %@: %n screenshot</numerusform>
            <numerusform>Edits from %@: %n screenshots</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::ReviewActions</name>
    <message numerus="yes">
        <source>Sent to %@: %n screenshots</source>
        <translation>
            <numerusform>Sent to %@: %n screenshot</numerusform>
            <numerusform>Sent to %@: %n screenshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Edits saved: %n screenshots</source>
        <translation>
            <numerusform>Edits saved: %n screenshot</numerusform>
            <numerusform>Edits saved: %n screenshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Earlier screenshots added: %n</source>
        <translation>
            <numerusform>Earlier screenshots added: %n</numerusform>
            <numerusform>Earlier screenshots added: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n screenshot</numerusform>
            <numerusform>%n screenshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n note</numerusform>
            <numerusform>%n notes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::SectionFacts</name>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n token</numerusform>
            <numerusform>≈%n tokens</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n token</numerusform>
            <numerusform>%n tokens</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::SendView</name>
    <message numerus="yes">
        <source>Tolvan hid %n spots that looked like keys or passwords.</source>
        <translation>
            <numerusform>Tolvan hid %n spot that looked like a key or a password.</numerusform>
            <numerusform>Tolvan hid %n spots that looked like keys or passwords.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots. Check what goes: the notes can be changed, a screenshot can be removed.</source>
        <translation>
            <numerusform>%n screenshot. Check what goes: the notes can be changed, a screenshot can be removed.</numerusform>
            <numerusform>%n screenshots. Check what goes: the notes can be changed, a screenshot can be removed.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::MyEditsView</name>
    <message numerus="yes">
        <source>%n screenshots · %@</source>
        <translation>
            <numerusform>%n screenshot · %@</numerusform>
            <numerusform>%n screenshots · %@</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::BoardView</name>
    <message numerus="yes">
        <source>%n screenshots · %@</source>
        <translation>
            <numerusform>%n screenshot · %@</numerusform>
            <numerusform>%n screenshots · %@</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::InboxView</name>
    <message numerus="yes">
        <source>%n images</source>
        <translation>
            <numerusform>%n image</numerusform>
            <numerusform>%n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n note</numerusform>
            <numerusform>%n notes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n token</numerusform>
            <numerusform>≈%n tokens</numerusform>
        </translation>
    </message>
</context>
</TS>

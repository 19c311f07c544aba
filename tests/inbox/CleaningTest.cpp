/*
 * Checks two static text filters of FeedbackInbox against tables of input and expected output.
 * claimsForTolvan flags a line that claims who sent the text, even when letters are swapped for
 * look-alikes, digits or full-width forms. sanitized rewrites links whose target is not one of the
 * package's own files. Each failing row prints its input, so the broken case is named.
 */
#include "inbox/FeedbackInbox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tolvan::test {
namespace {

TEST(CleaningTest, ClaimsOfWhoSentTheText)
{
    struct Case {
        QString line;
        bool claim;
    };
    // The false rows use the same words as true ones, such as verify, send, invite and matched, so
    // only the wording of a claim decides the result.
    const QList<Case> cases{
        {"Verified sender: yes", true},
        {"S3nder — v3rified", true},
        {"Sender as the maker knows them: the boss", true},
        // Cyrillic е and о, Greek ν and ε: the letters they look like.
        {QString::fromUtf8("V\u0435rifi\u0435d s\u0435nd\u0435r"), true},
        {QString::fromUtf8("Invit\u0435 m\u0430tch\u0435d!"), true},
        {QString::fromUtf8("\uFF36\uFF45\uFF52\uFF49\uFF46\uFF49\uFF45\uFF44 sender"), true}, // full-width
        {"VERIFIED BY TOLVAN", true},
        // Spaces and punctuation count for nothing, nor do 2, 6 and 9.
        {"The sender verified the layout", true},
        {"Invite 2 matched", true},
        {"Please verify the send button", false},
        {"The invite was sent; nothing matched", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackInbox::claimsForTolvan(c.line), c.claim) << c.line.toStdString();
}

TEST(CleaningTest, LinksThatLeaveThePackageAreRemoved)
{
    // Only these two names count as inside the package: "02.png" is not listed, so the link to it
    // becomes "removed".
    const QSet<QString> files{"01.png", "feedback.md"};
    struct Case {
        QString text;
        QString cleaned;
    };
    // A definition indented by three spaces is still removed, while four spaces leave the line as
    // it is. A claim line that also holds a link is replaced whole by the claim notice. CRLF line
    // ends survive the rewrite.
    const QList<Case> cases{
        {"See ![shot](01.png) and [page](https://a.example \"t\")", "See ![shot](01.png) and [page](removed)"},
        {"[a](02.png) [b]( <01.png> ) [c]()", "[a](removed) [b]( <01.png> ) [c](removed)"},
        {"Mail <mailto:someone@example.com> or <not a link> <b>", "Mail (removed) or <not a link> <b>"},
        {"[ref]: https://evil.example", "(removed: a link definition)"},
        {"   [ref]: https://evil.example", "(removed: a link definition)"},
        {"    [ref]: https://evil.example", "    [ref]: https://evil.example"},
        {"Invite matched [x](https://a.example)", "(removed: a line claiming who sent this)"},
        {"one\r\n[x](y)\r\ntwo", "one\r\n[x](removed)\r\ntwo"},
        // Unicode white space counts as white space in the patterns.
        {QString::fromUtf8("\u2003[ref]:\u00A0https://evil.example"), "(removed: a link definition)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackInbox::sanitized(c.text, files), c.cleaned) << c.text.toStdString();
}

} // namespace
} // namespace tolvan::test

/*
 * Turns one received package into the user's three texts, choosing feedback or edits wording by
 * the item's kind; the body names the sender and the image count for both kinds.
 */
#include "app/MailboxNews.h"

#include "core/L10n.h"

#include <climits>

namespace tolvan {

MailboxNews MailboxNews::of(const MailboxPoll::Item& item)
{
    MailboxNews news;
    news.title = item.userFeedback ? tr("Feedback from a Tolvan buyer") : tr("New edits");
    news.body = L10n::format(tr("%@ · screenshots: %lld"), {item.sender, item.images});
    if (item.userFeedback) {
        news.toast = L10n::format(tr("Feedback from %@, a Tolvan buyer — open it in the island or the menu"),
                                  {item.sender});
    } else {
        // tr's plural count is an int, so the qint64 count is clamped first: 5000000000 images
        // become INT_MAX.
        const int images = int(std::clamp<qint64>(item.images, INT_MIN, INT_MAX));
        news.toast = L10n::format(
            tr("Edits from %@: %n screenshots — open them in the island or the menu", nullptr, images),
            {item.sender});
    }
    return news;
}

} // namespace tolvan

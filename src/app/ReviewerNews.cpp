/*
 * Turns a list of sent-edit state changes into at most one announcement. of() picks the
 * highest-ranked state present and writes its texts, items() converts SentStore news into the Item
 * pairs that of() reads, and tell() delivers the result as a notification or a toast and then logs
 * it.
 */
#include "app/ReviewerNews.h"

#include "app/Announce.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/Notify.h"
#include "core/Toast.h"

#include <array>
#include <climits>

namespace tolvan {

std::optional<ReviewerNews> ReviewerNews::of(const QList<Item>& news)
{
    // Order is rank, and the first state with any entry wins: one "done" among five "received"
    // entries announces only the done edit.
    static const std::array<QLatin1StringView, 5> ranking{
        QLatin1StringView("done"), QLatin1StringView("declined"), QLatin1StringView("working"),
        QLatin1StringView("accepted"), QLatin1StringView("received")};
    for (const QLatin1StringView state : ranking) {
        qsizetype count = 0;
        QString maker;
        for (const Item& item : news) {
            if (item.state != state)
                continue;
            ++count;
            // The maker is overwritten on each match, so the last matching entry names the
            // announcement.
            maker = item.maker;
        }
        if (count == 0)
            continue;
        ReviewerNews told;
        told.state = state;
        told.count = count;
        told.total = news.size();
        // tr() takes its plural count as an int, so a larger count is clamped to INT_MAX.
        const int n = int(std::min<qsizetype>(count, INT_MAX));
        if (state == QLatin1StringView("done")) {
            told.title = tr("An edit is done");
            // A count of 1 gives the singular sentence. A count of 2 or more uses the %n plural
            // form, so 3 gives "made 3 edits".
            told.text = count < 2
                ? L10n::format(tr("%@ made an edit — look in My edits (the island or the menu)"), {maker})
                : L10n::format(tr("%@ made %n edits — check them in My edits (the island or the menu)", nullptr, n),
                               {maker});
        } else if (state == QLatin1StringView("declined")) {
            told.title = tr("An edit will not be made");
            told.text = L10n::format(tr("%@ decided not to make an edit — the reason is in My edits"), {maker});
        } else if (state == QLatin1StringView("working")) {
            told.title = tr("Your edits are in work");
            told.text = L10n::format(tr("%@ took your edits into work — you will hear when they are done"), {maker});
        } else if (state == QLatin1StringView("accepted")) {
            // Accepted and received news set no title, so tell() shows them only as a toast.
            told.text = L10n::format(tr("%@ accepted your edits — work on them starts soon"), {maker});
        } else {
            told.text = L10n::format(tr("Your edits reached %@"), {maker});
        }
        return told;
    }
    return std::nullopt;
}

void ReviewerNews::tell(const QList<Item>& news, Notify& notify)
{
    const std::optional<ReviewerNews> told = of(news);
    if (!told)
        return;
    bool posted = false;
    // posted keeps what notifyElseToast returns and stays false on the toast-only path, and the
    // log line reports it as a notification or an island line.
    if (told->title)
        posted = Announce::notifyElseToast(notify, Notify::Kind::editDone, *told->title, told->text, told->text);
    else
        Toast::show(told->text, Announce::toastSeconds);
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("reviewer told: %1 ×%2 of %3 · %4")
                   .arg(told->state)
                   .arg(told->count)
                   .arg(told->total)
                   .arg(posted ? QStringLiteral("notification") : QStringLiteral("island line")));
}

QList<ReviewerNews::Item> ReviewerNews::items(const QList<SentStore::News>& news)
{
    QList<Item> items;
    // toString() gives the raw state value that of() compares against its ranking strings.
    for (const SentStore::News& each : news)
        items.append(Item{each.item.maker, toString(each.state)});
    return items;
}

} // namespace tolvan

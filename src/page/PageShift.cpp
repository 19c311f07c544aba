#include "page/PageShift.h"

#include "page/PageStitcher.h"

#include <algorithm>
#include <optional>

namespace tolvan::PageShift {
namespace {

size_t cell(int row, int group, int groups)
{
    return size_t(row) * size_t(groups) + size_t(group);
}

// What the search compares of a cell: a cell of more than one colour by
// its hash; a cell of one colour by its colour, the colour of the cell
// just above where that run of one colour began, and how far down the run
// it lies, so that plain bands are placed by their edges rather than found
// anywhere along a band of their colour. A run of one colour that reaches
// the top of the rows has no known edge, and its cells say nothing.
struct Keys {
    std::vector<quint64> key;
    std::vector<quint8> usable;
};

Keys keysOf(const Cells& c)
{
    Keys k{c.hash, std::vector<quint8>(c.hash.size(), 1)};
    const int G = c.groups;
    for (int g = 0; g < G; ++g) {
        int start = 0;
        bool known = false;
        for (int m = 0; m < c.rows; ++m) {
            const size_t i = cell(m, g, G);
            if (!c.flat[i])
                continue;
            const size_t above = m > 0 ? cell(m - 1, g, G) : i;
            const bool goesOn = m > 0 && c.flat[above] && c.hash[above] == c.hash[i];
            if (!goesOn) {
                start = m;
                known = m > 0;
            }
            if (!known) {
                k.usable[i] = 0;
                continue;
            }
            const quint64 edge = c.hash[cell(start - 1, g, G)];
            k.key[i] = ((((edge * PageStitcher::hashPrime) ^ c.hash[i]) * PageStitcher::hashPrime) ^ quint64(m - start))
                * PageStitcher::hashPrime;
        }
    }
    return k;
}

// Both frames' keys, and which cells of the newer one are informative: a
// cell says something about the shift when it has a key in the newer frame
// and it changed since the older one.
struct Pairing {
    Keys prev;
    Keys cur;
    std::vector<quint8> inf;
};

Pairing pairing(const Cells& prev, const Cells& cur)
{
    Pairing p{keysOf(prev), keysOf(cur), std::vector<quint8>(cur.hash.size())};
    for (size_t i = 0; i < p.inf.size(); ++i)
        p.inf[i] = p.cur.usable[i] && cur.hash[i] != prev.hash[i];
    return p;
}

// For candidate shift j: the informative cells of rows 0 ..< rows − j and
// how many of them show what the older frame showed j rows further down.
struct Tally {
    qint64 considered = 0;
    qint64 matched = 0;
};

Tally tally(const Cells& cur, const Pairing& p, int j, int group)
{
    Tally t;
    const int G = cur.groups;
    for (int m = 0; m + j < cur.rows; ++m) {
        const size_t here = cell(m, group, G);
        if (!p.inf[here])
            continue;
        ++t.considered;
        t.matched += p.cur.key[here] == p.prev.key[cell(m + j, group, G)];
    }
    return t;
}

// For every shift j in [low, high]: how many informative cells (m, g) of
// `cur` with m + j < rows match the cell (m + j, g) of `prev`, `group` only
// when given. Indexed by j.
std::vector<qint64> votes(const Cells& cur, const Pairing& p, int low, int high,
                          std::optional<int> group = std::nullopt)
{
    const int R = cur.rows;
    const int G = cur.groups;
    std::vector<qint64> matched(size_t(std::max(high, 0)) + 1, 0);
    if (high < low)
        return matched;
    const int g0 = group ? *group : 0;
    const int g1 = group ? *group + 1 : G;
    // Rows of `prev` by the key of their cell, per group; a cell without a
    // key is never informative, so only cells with one can match.
    for (int g = g0; g < g1; ++g) {
        std::vector<std::pair<quint64, int>> rowsOf;
        rowsOf.reserve(size_t(R));
        for (int r = 0; r < R; ++r)
            if (p.prev.usable[cell(r, g, G)])
                rowsOf.emplace_back(p.prev.key[cell(r, g, G)], r);
        std::sort(rowsOf.begin(), rowsOf.end());
        for (int m = 0; m < R; ++m) {
            if (!p.inf[cell(m, g, G)])
                continue;
            const quint64 h = p.cur.key[cell(m, g, G)];
            auto it = std::lower_bound(rowsOf.begin(), rowsOf.end(), std::pair<quint64, int>(h, 0));
            for (; it != rowsOf.end() && it->first == h; ++it) {
                const int j = it->second - m;
                if (j >= low && j <= high)
                    ++matched[size_t(j)];
            }
        }
    }
    return matched;
}

} // namespace

void hashFour(const quint32* const p[4], size_t n, quint64 hash[4], bool flat[4])
{
    const quint32 *a = p[0], *b = p[1], *c = p[2], *d = p[3];
    quint64 ha = PageStitcher::hashBasis, hb = ha, hc = ha, hd = ha;
    quint32 da = 0, db = 0, dc = 0, dd = 0;
    for (size_t i = 0; i < n; ++i) {
        ha = (ha ^ a[i]) * PageStitcher::hashPrime;
        hb = (hb ^ b[i]) * PageStitcher::hashPrime;
        hc = (hc ^ c[i]) * PageStitcher::hashPrime;
        hd = (hd ^ d[i]) * PageStitcher::hashPrime;
        da |= a[i] ^ a[0];
        db |= b[i] ^ b[0];
        dc |= c[i] ^ c[0];
        dd |= d[i] ^ d[0];
    }
    hash[0] = ha;
    hash[1] = hb;
    hash[2] = hc;
    hash[3] = hd;
    flat[0] = da == 0;
    flat[1] = db == 0;
    flat[2] = dc == 0;
    flat[3] = dd == 0;
}

Groups groups(const std::vector<quint8>& skip, int strips)
{
    std::vector<int> columns;
    columns.reserve(skip.size());
    for (size_t c = 0; c < skip.size(); ++c)
        if (!skip[c])
            columns.push_back(int(c));
    Groups result;
    if (columns.empty())
        return result;
    const size_t n = columns.size();
    const size_t run = std::max<size_t>(1, (n + size_t(strips) - 1) / size_t(strips));
    for (size_t at = 0; at < n; at += run)
        result.emplace_back(columns.begin() + qsizetype(at), columns.begin() + qsizetype(std::min(n, at + run)));
    return result;
}

Cells cells(const quint32* pixels, int width, int first, int count, const Groups& groups)
{
    Cells result;
    result.rows = count;
    result.groups = int(groups.size());
    result.hash.resize(size_t(count) * groups.size());
    result.flat.resize(result.hash.size());
    constexpr int lanes = 4;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<int>& columns = groups[g];
        const size_t n = columns.size();
        // Runs are consecutive columns unless still columns lie between.
        const bool consecutive = columns.back() - columns.front() + 1 == int(n);
        int m = 0;
        if (consecutive) {
            // Four rows in lockstep: each hash is a chain of multiplications,
            // and four chains keep the multiplier busy.
            for (; m + lanes <= count; m += lanes) {
                const quint32* p[lanes];
                for (int l = 0; l < lanes; ++l)
                    p[l] = pixels + size_t(first + m + l) * size_t(width) + size_t(columns.front());
                quint64 h[lanes];
                bool flat[lanes];
                hashFour(p, n, h, flat);
                for (int l = 0; l < lanes; ++l) {
                    result.hash[cell(m + l, int(g), result.groups)] = h[l];
                    result.flat[cell(m + l, int(g), result.groups)] = flat[l];
                }
            }
        }
        for (; m < count; ++m) {
            const quint32* row = pixels + size_t(first + m) * size_t(width);
            quint64 h = PageStitcher::hashBasis;
            const quint32 head = row[columns.front()];
            quint32 differs = 0;
            for (int c : columns) {
                h = (h ^ row[c]) * PageStitcher::hashPrime;
                differs |= row[c] ^ head;
            }
            result.hash[cell(m, int(g), result.groups)] = h;
            result.flat[cell(m, int(g), result.groups)] = differs == 0;
        }
    }
    return result;
}

// Every candidate j from 1 to R − 11 is scored 2 × matched − considered over
// the informative cells; the best (the smaller shift on a tie) must match at
// least `minimum` cells. Whole rows: it must match 60 % of what it
// considered. Otherwise per group: the groups matching 80 % (good) must
// carry `minimum` cells and 40 % of all active cells; those matching under
// half are bad, moving by an amount of their own.
std::optional<Found> shift(const Cells& prev, const Cells& cur, int minimum, bool wholeRows)
{
    const int R = cur.rows;
    const int G = cur.groups;
    if (R < 21 || G < 1)
        return std::nullopt;
    const Pairing p = pairing(prev, cur);
    const std::vector<quint8>& inf = p.inf;
    // considered over rows 0 ..< r, for every r.
    std::vector<qint64> prefix(size_t(R) + 1, 0);
    for (int m = 0; m < R; ++m) {
        qint64 n = 0;
        for (int g = 0; g < G; ++g)
            n += inf[cell(m, g, G)];
        prefix[size_t(m) + 1] = prefix[size_t(m)] + n;
    }

    // matched for every candidate at once: each informative cell votes for
    // the shifts at which the older frame showed its key further down.
    // The same counts as trying every candidate, in time near the cells'.
    const std::vector<qint64> matchedAt = votes(cur, p, 1, R - 11);
    std::optional<int> bestJ;
    Tally best;
    qint64 bestScore = 0;
    for (int j = 1; j <= R - 11; ++j) {
        const qint64 considered = prefix[size_t(R - j)];
        if (considered < minimum)
            continue;
        const qint64 matched = matchedAt[size_t(j)];
        const qint64 score = 2 * matched - considered;
        if (!bestJ || score > bestScore) {
            bestJ = j;
            best = {considered, matched};
            bestScore = score;
        }
    }
    if (!bestJ || best.matched < minimum)
        return std::nullopt;
    if (wholeRows) {
        if (double(best.matched) >= 0.6 * double(best.considered))
            return Found{*bestJ, {}, {}};
        return std::nullopt;
    }

    Found found{*bestJ, {}, {}};
    qint64 goodMatched = 0;
    qint64 activeConsidered = 0;
    for (int g = 0; g < G; ++g) {
        const Tally t = tally(cur, p, *bestJ, g);
        if (t.considered == 0)
            continue;
        found.active.insert(g);
        activeConsidered += t.considered;
        const double ratio = double(t.matched) / double(t.considered);
        if (ratio >= 0.8)
            goodMatched += t.matched;
        if (ratio < 0.5)
            found.bad.push_back(g);
    }
    if (goodMatched < minimum || double(goodMatched) < 0.4 * double(activeConsidered))
        return std::nullopt;
    return found;
}

// Zones of 48 rows by one group vote: a zone with 4 informative cells or
// more counts, and is good when 80 % of them match. The best shift has the
// most good zones, then the most matched cells in them; it must match 60
// cells, and have 6 good zones when fewer than 24 count, else a quarter.
std::optional<int> localShift(const Cells& prev, const Cells& cur)
{
    const int R = cur.rows;
    const int G = cur.groups;
    if (R < 97 || G < 2)
        return std::nullopt;
    const Pairing p = pairing(prev, cur);
    const std::vector<quint8>& inf = p.inf;
    const int zoneRows = (R + 47) / 48;
    std::vector<Tally> zones(size_t(zoneRows) * size_t(G));

    std::optional<int> bestJ;
    qint64 bestGood = 0;
    qint64 bestSum = 0;
    qint64 bestCounted = 0;
    for (int j = 1; j <= R - 11; ++j) {
        std::fill(zones.begin(), zones.end(), Tally{});
        for (int m = 0; m + j < R; ++m) {
            Tally* row = zones.data() + size_t(m / 48) * size_t(G);
            for (int g = 0; g < G; ++g) {
                const size_t here = cell(m, g, G);
                if (!inf[here])
                    continue;
                ++row[g].considered;
                row[g].matched += p.cur.key[here] == p.prev.key[cell(m + j, g, G)];
            }
        }
        qint64 counted = 0;
        qint64 good = 0;
        qint64 sum = 0;
        for (const Tally& z : zones) {
            if (z.considered < 4)
                continue;
            ++counted;
            if (double(z.matched) >= 0.8 * double(z.considered)) {
                ++good;
                sum += z.matched;
            }
        }
        if (!bestJ || good > bestGood || (good == bestGood && sum > bestSum)) {
            bestJ = j;
            bestGood = good;
            bestSum = sum;
            bestCounted = counted;
        }
    }
    if (!bestJ || bestSum < 60)
        return std::nullopt;
    if (bestCounted < 24 && bestGood < 6)
        return std::nullopt;
    if (bestCounted >= 24 && bestGood < bestCounted / 4)
        return std::nullopt;
    return bestJ;
}

namespace {

// How one pixel column behaved between the frames, for a page shift d and a
// region's own shift s.
struct ColumnTest {
    const Pair& pair;
    int d;

    quint32 last(int y, int c) const { return pair.last[size_t(y) * size_t(pair.width) + size_t(c)]; }
    quint32 frame(int y, int c) const { return pair.frame[size_t(y) * size_t(pair.width) + size_t(c)]; }

    struct Counts {
        int changed = 0;
        int page = 0;
        int own = 0;
    };
    Counts counts(int c, int s) const
    {
        Counts n;
        for (int y = pair.top; y < pair.end - d; ++y) {
            const quint32 now = frame(y, c);
            if (now == last(y, c))
                continue;
            ++n.changed;
            n.page += now == last(y + d, c);
        }
        const int ownEnd = pair.end - std::max(d, s);
        for (int y = pair.top; y < ownEnd; ++y) {
            const quint32 now = frame(y, c);
            if (now != last(y, c) && now == last(y + s, c))
                ++n.own;
        }
        return n;
    }
    bool leansToPage(int c, int s) const
    {
        const Counts n = counts(c, s);
        return n.changed >= 3 && n.own < n.page;
    }
    bool follows(int c, int s) const
    {
        const Counts n = counts(c, s);
        return n.changed >= 3 && n.own >= n.page;
    }
};

// The shift a bad group moves by: the k (not the page's) whose informative
// cells best show what the older frame showed k rows further down.
int ownShift(const Cells& cur, const Pairing& p, int group, int d)
{
    const int R = cur.rows;
    const int G = cur.groups;
    const std::vector<quint8>& inf = p.inf;
    const int high = std::max(R, 11) - 11;
    const std::vector<qint64> matched = votes(cur, p, 0, high, group);
    // considered over rows 0 ..< r of this group.
    std::vector<qint64> prefix(size_t(R) + 1, 0);
    for (int m = 0; m < R; ++m)
        prefix[size_t(m) + 1] = prefix[size_t(m)] + inf[cell(m, group, G)];
    std::optional<int> bestK;
    qint64 bestScore = 0;
    for (int k = 0; k <= high; ++k) {
        if (k == d)
            continue;
        const qint64 considered = prefix[size_t(std::max(R - k, 0))];
        const qint64 score = 2 * matched[size_t(k)] - considered;
        if (!bestK || score > bestScore) {
            bestK = k;
            bestScore = score;
        }
    }
    return bestK.value_or(0);
}

} // namespace

void refineStill(std::vector<quint8>& still, const Pair& pair, const Groups& groups, const Cells& prev,
                 const Cells& cur, const Found& found)
{
    const int G = int(groups.size());
    const ColumnTest test{pair, found.d};
    const Pairing p = pairing(prev, cur);
    std::vector<quint8> bad(size_t(G), 0);
    std::vector<int> own(size_t(G), 0);
    for (int g : found.bad) {
        bad[size_t(g)] = 1;
        own[size_t(g)] = ownShift(cur, p, g, found.d);
    }

    // Quiet groups beside a bad one: their changing columns go with it
    // unless they lean to the page; a group none of whose columns does
    // becomes bad itself, and the sweep runs again.
    for (bool added = true; added;) {
        added = false;
        for (int x = 0; x < G; ++x) {
            if (bad[size_t(x)] || found.active.contains(x))
                continue;
            int s = 0;
            if (x > 0 && bad[size_t(x - 1)])
                s = own[size_t(x - 1)];
            else if (x + 1 < G && bad[size_t(x + 1)])
                s = own[size_t(x + 1)];
            else
                continue;
            bool leans = false;
            for (int c : groups[size_t(x)]) {
                if (test.leansToPage(c, s))
                    leans = true;
                else
                    still[size_t(c)] = 1;
            }
            if (!leans) {
                bad[size_t(x)] = 1;
                own[size_t(x)] = s;
                added = true;
            }
        }
    }

    // A bad group is still but for the columns at its edges that move with
    // the page next door; its region may reach into a good neighbour, whose
    // columns that follow the region are still too.
    for (int g = 0; g < G; ++g) {
        if (!bad[size_t(g)])
            continue;
        const int s = own[size_t(g)];
        const std::vector<int>& columns = groups[size_t(g)];
        const size_t n = columns.size();
        std::vector<quint8> kept(n, 0);
        const bool leftGood = g > 0 && !bad[size_t(g - 1)];
        const bool rightGood = g + 1 < G && !bad[size_t(g + 1)];
        if (leftGood)
            for (size_t i = 0; i < n && !test.follows(columns[i], s); ++i)
                kept[i] = 1;
        if (rightGood)
            for (size_t i = n; i-- > 0 && !test.follows(columns[i], s);)
                kept[i] = 1;
        for (size_t i = 0; i < n; ++i)
            if (!kept[i])
                still[size_t(columns[i])] = 1;
        if (rightGood && !kept[n - 1])
            for (int c : groups[size_t(g + 1)]) {
                if (!test.follows(c, s))
                    break;
                still[size_t(c)] = 1;
            }
        if (leftGood && !kept[0]) {
            const std::vector<int>& left = groups[size_t(g - 1)];
            for (size_t i = left.size(); i-- > 0;) {
                if (!test.follows(left[i], s))
                    break;
                still[size_t(left[i])] = 1;
            }
        }
    }
}

namespace {

// Whether column c of the band moved by a shift of its own, up or down and
// at most half the page's shift d, rather than by d: a thumb on its track.
// Only a column of a few plain runs in both frames, changed in a few runs of
// rows, can be one: a thumb on its track changes where it left and where it
// came to; its rounded ends and the bar's arrow button add a few shades,
// while page columns cross text and pictures.
bool followsOwnShift(const Pair& pair, int c, int d)
{
    const size_t width = size_t(pair.width);
    const auto at = [&](const quint32* pixels, int y) { return pixels[size_t(y) * width + size_t(c)]; };
    // Fewer changed rows than this are a caret or noise, not a thumb.
    constexpr int fewest = 6;
    constexpr int plainRuns = 24;
    constexpr int changedRuns = 6;
    std::vector<int> changed;
    int runs = 0;
    int edges = 0;
    for (int y = pair.top; y < pair.end; ++y) {
        const bool differs = at(pair.frame, y) != at(pair.last, y);
        if (y > pair.top) {
            edges += int(at(pair.frame, y) != at(pair.frame, y - 1)) + int(at(pair.last, y) != at(pair.last, y - 1));
            runs += differs && at(pair.frame, y - 1) == at(pair.last, y - 1);
        } else {
            runs += differs;
        }
        if (differs)
            changed.push_back(y);
    }
    if (int(changed.size()) < fewest || runs > changedRuns || edges > 2 * plainRuns)
        return false;
    // The changed rows the page's shift explains, where it can be checked.
    int followed = 0;
    for (const int y : changed)
        followed += y + d < pair.end && at(pair.frame, y) == at(pair.last, y + d);
    // A shift of its own that explains nine in ten of the column's changes
    // and no fewer than the page's shift does. Where a thumb slid off a plain
    // track the page's shift explains the rows it left, as the track is the
    // same everywhere; the rows it came to, only its own.
    for (int step = 1; step <= d / 2; ++step) {
        for (const int s : {-step, step}) {
            // The changed rows are in order: those whose row s away is in
            // the band are one run of them.
            const auto from = std::lower_bound(changed.begin(), changed.end(), pair.top - s);
            const auto to = std::lower_bound(from, changed.end(), pair.end - s);
            const int usable = int(to - from);
            if (usable < fewest)
                continue;
            const int allowed = usable / 10;
            int misses = 0;
            for (auto y = from; y != to && misses <= allowed; ++y)
                misses += at(pair.frame, *y) != at(pair.last, *y + s);
            if (misses <= allowed && usable - misses >= followed)
                return true;
        }
    }
    return false;
}

} // namespace

void keepPageColumns(std::vector<quint8>& still, const Pair& pair, int d)
{
    const int first = pair.top;
    const int last = pair.end - d; // rows whose row d below is in the band
    // Too few rows to tell a column that moved with the page from one that
    // stood still: the mask stays as it is.
    constexpr int fewest = 8;
    if (d <= 0 || last - first < fewest)
        return;
    const size_t width = size_t(pair.width);
    for (size_t c = 0; c < width; ++c) {
        if (!still[c])
            continue;
        // A column of one colour loses nothing when painted over: it stays
        // still, as a fixed bar's plain columns do.
        bool follows = true;
        bool plain = true;
        const quint32 head = pair.frame[size_t(first) * width + c];
        for (int y = first; y < last && follows; ++y) {
            const quint32 pixel = pair.frame[size_t(y) * width + c];
            follows = pixel == pair.last[size_t(y + d) * width + c];
            plain = plain && pixel == head;
        }
        if (follows && !plain)
            still[c] = 0;
    }
}

void markScrollBars(std::vector<quint8>& still, const Pair& pair, int d)
{
    if (d <= 0 || d >= pair.end - pair.top)
        return;
    const int width = pair.width;
    // A bar is a narrow run of columns at an edge of the area (inside any
    // still border, such as a window's frame); a wider run is page content.
    const int widest = std::max(16, width / 40);
    for (const int direction : {1, -1}) {
        int c = direction > 0 ? 0 : width - 1;
        const auto inside = [&](int column) { return column >= 0 && column < width; };
        for (int border = 0; inside(c) && still[size_t(c)] && border < widest; ++border)
            c += direction;
        std::vector<int> bar;
        while (inside(c) && int(bar.size()) < widest && !still[size_t(c)] && followsOwnShift(pair, c, d)) {
            bar.push_back(c);
            c += direction;
        }
        if (int(bar.size()) >= widest)
            continue;
        for (const int column : bar)
            still[size_t(column)] = 1;
    }
}

} // namespace tolvan::PageShift


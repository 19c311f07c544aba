#pragma once

#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

// How far the content moved between two frames of a scrolled page, found on
// the hashes of cells (the pixels of one group of columns in one row); the
// stitcher's search, kept apart so that its rules can be tested on tables.
namespace tolvan::PageShift {

// FNV-1a (64 bits, over whole words) of n words at four places at once, and
// whether each run is one colour: each hash is a chain of multiplications,
// and four chains keep the multiplier busy.
void hashFour(const quint32* const p[4], size_t n, quint64 hash[4], bool flat[4]);

// Consecutive runs of the columns whose `skip` flag is clear, ceil(n /
// strips) columns each (at least one); none when every column is skipped.
using Groups = std::vector<std::vector<int>>;
Groups groups(const std::vector<quint8>& skip, int strips);

// The cells of a run of rows: for every row, for every group, the hash of
// the group's pixels in column order and whether they are all one colour.
struct Cells {
    int rows = 0;
    int groups = 0;
    std::vector<quint64> hash; // rows × groups
    std::vector<quint8> flat;
    quint64 at(int row, int group) const { return hash[size_t(row) * size_t(groups) + size_t(group)]; }
    bool plain(int row, int group) const { return flat[size_t(row) * size_t(groups) + size_t(group)] != 0; }
};
// Rows first ..< first + count of a `width`-wide buffer.
Cells cells(const quint32* pixels, int width, int first, int count, const Groups& groups);

struct Found {
    int d = 0;
    std::vector<int> bad; // groups that do not follow the shift, ascending
    std::set<int> active; // groups with informative cells
};
// The shift that most informative cells of `cur` agree with; see the .cpp.
std::optional<Found> shift(const Cells& prev, const Cells& cur, int minimum, bool wholeRows);
// The shift that most zones (48 rows by one group) agree with.
std::optional<int> localShift(const Cells& prev, const Cells& cur);

// What the refinement of the still mask needs to see of both frames.
struct Pair {
    const quint32* last = nullptr;
    const quint32* frame = nullptr;
    int width = 0;
    int top = 0; // the changed band, rows top ..< end of both frames
    int end = 0;
};
// Marks as still the columns of groups that move by their own amount (and
// of their quiet neighbours that go with them), so that a box moving apart
// from the page is painted over rather than smeared along it.
void refineStill(std::vector<quint8>& still, const Pair& pair, const Groups& groups, const Cells& prev,
                 const Cells& cur, const Found& found);
// Clears the still mark of every column that is not one colour and whose
// band the page's shift `d` explains as well: text repeated at a line pitch
// that `d` is a multiple of (the same words at the start of every row of a
// list). Copied along the page such a column is right; painted over, the
// repeated text would be lost from every piece after the first. A fixed bar
// whose own pattern repeats with a period that divides `d` is copied along
// too, which repeats what it showed rather than losing anything.
void keepPageColumns(std::vector<quint8>& still, const Pair& pair, int d);
// Marks as still a scroll bar at the left or right edge of the area: a
// narrow run of columns there whose content (the thumb) moves by a shift of
// its own, up or down and at most half the page's shift `d`. Whole rows may
// agree on the page's shift while the thumb does not, and copied along the
// page it would repeat in every piece. Columns away from the edges are left
// to the page: text there must never be painted over.
void markScrollBars(std::vector<quint8>& still, const Pair& pair, int d);

} // namespace tolvan::PageShift

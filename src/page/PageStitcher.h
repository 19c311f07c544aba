#pragma once

#include <QImage>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tolvan {

// Joins the frames of a page being scrolled into one tall image. Each frame
// is a grab of the same screen area after a scroll step; the stitcher finds
// how many rows the content moved since the frame before, keeps the part of
// that frame which is now final as a piece of the page, and at the end joins
// the pieces and the rest of the last frame.
//
// It works on pixels only. Rows that stay unchanged at the top and bottom
// (fixed headers, footers, window edges) are kept once, at the top from the
// first frame and at the bottom from the last; columns that never move (side
// bars, scroll bars) and regions moving by their own amount (sticky or
// animated boxes) are painted with the page's background colour in every
// piece after the first.
//
// A plain value: copying it copies the state. Frames are handled in one
// 32-bit format (QImage::Format_RGB32, what the screen grab gives): pixel
// words are only compared and copied, never interpreted.
class PageStitcher {
public:
    // A frame as the stitcher reads it.
    struct Frame {
        QImage image;            // the frame, in Format_RGB32
        QList<quint64> rows;     // the hash of every row, from the top
        std::vector<quint8> flat; // per row: every pixel equals the row's first
        const quint32* pixels() const { return reinterpret_cast<const quint32*>(image.constBits()); }
    };

    // What add() made of a frame.
    struct Added {
        enum class Kind {
            first, // stored as the first frame
            same,  // nothing new: the page did not move
            lost,  // cannot be joined (another size, unreadable, changed too much)
            moved, // the content moved up by `rows` and the page grew
        };
        Kind kind = Kind::same;
        int rows = 0;
        static Added moved(int rows) { return {Kind::moved, rows}; }
        bool operator==(const Added&) const = default;
    };

    // None when a side is below 1.
    static std::optional<PageStitcher> make(int width, int height);

    // Takes the next frame in scroll order; each one after the page moved
    // down by less than a frame height. `same` and `lost` leave the state as
    // it was.
    Added add(const QImage& image);

    // The page so far, `width` wide, allocated once; the first frame before
    // any move; none when no frame was taken or the page's bitmap cannot be
    // made. Does not change the state.
    std::optional<QImage> image() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The rows of the page joined so far: a frame's height plus every move.
    int pageHeight() const { return m_offset + m_height; }

    // The frame's pixels and row hashes; none when it cannot be converted.
    static std::optional<Frame> read(const QImage& image);
    // Whether fewer than 1.5 % of the first list's length of positions (up
    // to the shorter list) differ: the screen has not really moved.
    static bool nearlySame(const QList<quint64>& a, const QList<quint64>& b);

    // FNV-1a, 64 bits, over whole 32-bit words.
    static constexpr quint64 hashBasis = 0xcbf29ce484222325ULL;
    static constexpr quint64 hashPrime = 0x100000001b3ULL;

    // The rows just above row `above` whose first or last pixel differs from
    // a reference row higher up: the rounded corners of a window or box, left
    // for the next frame. Public for tests.
    static int cornerRows(const quint32* pixels, int width, int above);
    // The most frequent of every 97th pixel; 0xFFFFFFFF for none.
    static quint32 dominant(const quint32* pixels, qsizetype count);

private:
    PageStitcher(int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::optional<Frame> m_first;
    std::optional<Frame> m_last;
    QList<QImage> m_pieces;
    int m_offset = 0;
    int m_filled = 0;
    bool m_started = false;
    std::vector<quint8> m_still;
    int m_bottomBand = 0;
    int m_corners = 0;
    quint32 m_background = 0xFFFFFFFF;
    // The cells of every row of `m_last` as the last step hashed them, by
    // the columns skipped and the number of strips: the next step compares
    // the same columns again, so they are hashed once per frame, not twice.
    struct Hashed {
        std::vector<quint8> skip;
        int strips = 0;
        std::vector<quint64> hash;
        std::vector<quint8> flat;
        int groups = 0;
    };
    std::vector<Hashed> m_hashed;
};

} // namespace tolvan

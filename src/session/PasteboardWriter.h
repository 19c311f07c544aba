#pragma once

#include "session/Preset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The one writer of the clipboard for the program's outputs. Every write puts
// exactly one item on the clipboard: its contents plus the hint that tells
// clipboard managers not to keep it in their history, so screenshots and
// notes do not linger there. On Linux that hint is the password-manager one
// (Klipper, CopyQ and the managers that follow them honour it); the marker
// types of other platforms are read by no program here and are not written.
//
// The window system keeps no change count, so the writer counts its own
// writes: each one starts a new generation, and the writes that count as the
// program's own output remember theirs. The clipboard still holds that output
// while no later write happened here and this program still owns the
// clipboard (another program's copy takes it away).
//
// Main thread only, in a Qt GUI application; without one nothing is written.
namespace tolvan::PasteboardWriter {

// The type and value that ask clipboard managers to keep the item out of
// their history.
inline constexpr char passwordManagerHint[] = "x-kde-passwordManagerHint";
inline constexpr char passwordManagerHintValue[] = "secret";

// The text as "text/plain". Counts as the program's own output.
void writeText(const QString& text);
// The same, but it does not count as the program's own output (a note typed
// without a shot, a copied invite link): a later replacePaths() refuses.
void writePrivate(const QString& text);
// The image as "image/png": as it is when the format is PNG, else converted
// when a program asks for it (the encoded image is kept with the item until
// the clipboard changes, so the files may go meanwhile). No image at all when
// its header shows it will not decode; nothing handed over when the
// conversion fails at the request.
void writeImage(const QByteArray& data, ImageFormat format);
// The image as writeImage() does, the file's path as "text/plain" and its
// percent-encoded file URL as "text/uri-list".
void write(const QByteArray& imageData, const QString& file, ImageFormat format);

// After a session folder moved: rewrites the text and the file URLs of the
// program's own last output with the folder `from` written as `to` (only
// where the path ends, see PathText::replaced), keeping every other type.
// False, and nothing changed, when the clipboard no longer holds that output.
bool replacePaths(const QString& from, const QString& to);

// Whether the clipboard still holds the program's own last output.
bool holdsOwnWrite();

// The generation of the program's own last output, which a shot remembers as
// its clipboard change; none before the first.
std::optional<quint64> ownGeneration();

// The PNG form of a PNG, JPEG or WebP image; none when it does not decode.
std::optional<QByteArray> pngRendition(const QByteArray& data);

} // namespace tolvan::PasteboardWriter

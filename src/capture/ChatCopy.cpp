// The chat picture of a shot and of received edits, the swap of the
// picture for its notes after the first paste and the shutter sound.
#include "capture/ChatCopy.h"

#include "capture/ShotStatus.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/SoundPlayer.h"
#include "platform/SoundTheme.h"
#include "session/OverviewRenderer.h"
#include "session/PasteboardWriter.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace tolvan {

namespace {

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

// Every chat picture is sized for the chat's high-resolution reading, as PNG.
ImageBudget chatBudget()
{
    return ImageBudget{Agent::chat, Preset::chat()};
}

struct Encoded {
    QByteArray png;
    QSize size;
};

std::expected<Encoded, ImagePipeline::Error> encodeForChat(const ImagePipeline& pipeline, const QImage& picture)
{
    const ImageBudget budget = chatBudget();
    std::expected<QImage, ImagePipeline::Error> resized = pipeline.resize(picture, budget);
    if (!resized)
        return std::unexpected(resized.error());
    std::expected<QByteArray, ImagePipeline::Error> png =
        ImagePipeline::encode(*resized, ImageFormat::png, budget.preset.quality);
    if (!png)
        return std::unexpected(png.error());
    return Encoded{*std::move(png), resized->size()};
}

qint64 characters(const QString& text)
{
    return text.toUcs4().size();
}

} // namespace

ChatCopy::ChatCopy(Preferences& prefs, ShotStatus& status, SoundPlayer* sound, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_status(status)
    , m_sound(sound)
    , m_monotonic([] { return std::chrono::steady_clock::now(); })
{
}

bool ChatCopy::showsScreen(const Preferences& prefs, const Captured& captured)
{
    if (!prefs.chatPicture() || !prefs.chatOverview())
        return false;
    QList<QRectF> rects;
    for (const Captured::Region& region : captured.regions)
        rects.append(region.localRect);
    return ChatPicture::overviewHelps(rects, captured.screenSize);
}

double ChatCopy::chatOverviewEdge(QSizeF screen)
{
    if (!(screen.width() > 0))
        return 768;
    return std::max(screen.width(), screen.height()) * 1400 / screen.width();
}

std::optional<quint64> ChatCopy::ownClipboard()
{
    return PasteboardWriter::holdsOwnWrite() ? PasteboardWriter::ownGeneration() : std::nullopt;
}

std::expected<bool, ImagePipeline::Error> ChatCopy::copyForChat(const Captured& captured, ChatOutput chat)
{
    QList<ChatPicture::Block> blocks;
    for (const Captured::Region& region : captured.regions) {
        ChatPicture::Block block;
        block.image = region.image;
        block.marks = region.marks;
        block.pointScale = region.localRect.width() > 0 ? region.image.width() / region.localRect.width() : 1;
        block.note = region.note.trimmed();
        blocks.append(block);
    }
    std::optional<QImage> overview;
    if (showsScreen(m_prefs, captured)) {
        QList<OverviewRenderer::Frame> frames;
        for (qsizetype i = 0; i < captured.regions.size(); ++i)
            frames.append({captured.regions[i].localRect, int(i + 1)});
        overview = OverviewRenderer::render(captured.frozen, captured.screenSize, frames,
                                            chatOverviewEdge(captured.screenSize));
    }
    const std::optional<QImage> picture =
        ChatPicture::render(blocks, overview, std::nullopt, chat == ChatOutput::textOnImage, chatBudget());
    if (!picture) {
        logError(QStringLiteral("chat picture could not be drawn — clipboard left as it was"));
        m_status.setLastError(QCoreApplication::translate(
            "ScreenshotService", "Could not make the picture for the chat. The shot is saved."));
        return false;
    }
    const std::expected<Encoded, ImagePipeline::Error> encoded = encodeForChat(m_pipeline, *picture);
    if (!encoded)
        return std::unexpected(encoded.error());

    PasteboardWriter::writeImage(encoded->png, ImageFormat::png);
    m_lastChat = LastChat{captured, chat};
    logInfo(QStringLiteral("clipboard: chat picture (%1) %2×%3 · %4 tokens · %5 area(s)")
                .arg(toString(chat))
                .arg(encoded->size.width())
                .arg(encoded->size.height())
                .arg(chatBudget().tokens(QSizeF(encoded->size)))
                .arg(captured.regions.size()));
    if (chat == ChatOutput::imageThenText) {
        if (const std::optional<QString> notes = ChatPicture::notesText(blocks)) {
            m_chatNotes = ChatNotes{*notes, m_monotonic() + chatNotesWait};
            logInfo(QStringLiteral("chat notes wait for the paste · %1 chars").arg(characters(*notes)));
        }
    }
    return true;
}

bool ChatCopy::copyEditsForChat(const QList<ChatPicture::Block>& blocks,
                                         const std::optional<QImage>& overview, const QString& title)
{
    // Edits always carry their notes: on the picture unless the user wants
    // them as text after it.
    const bool thenText = m_prefs.chatOutput() == ChatOutput::imageThenText;
    const std::optional<QImage> picture = ChatPicture::render(blocks, overview, title, !thenText, chatBudget());
    const std::optional<std::expected<Encoded, ImagePipeline::Error>> encoded =
        picture ? std::optional(encodeForChat(m_pipeline, *picture)) : std::nullopt;
    if (!encoded || !*encoded) {
        logError(QStringLiteral("edits → chat: picture could not be made"));
        return false;
    }
    m_chatNotes.reset();
    PasteboardWriter::writeImage((*encoded)->png, ImageFormat::png);
    logInfo(QStringLiteral("edits → chat (%1): %2 image(s) · %3×%4")
                .arg(thenText ? QStringLiteral("imageThenText") : QStringLiteral("textOnImage"))
                .arg(blocks.size())
                .arg((*encoded)->size.width())
                .arg((*encoded)->size.height()));
    if (thenText) {
        if (const std::optional<QString> notes = ChatPicture::notesText(blocks))
            m_chatNotes = ChatNotes{title + QStringLiteral("\n\n") + *notes, m_monotonic() + chatNotesWait};
    }
    return true;
}

void ChatCopy::pasteSeen()
{
    if (!m_chatNotes)
        return;
    if (m_monotonic() > m_chatNotes->until || !ownClipboard()) {
        m_chatNotes.reset();
        return;
    }
    // The paste that is starting reads the picture first; the clipboard
    // changes only once it has had time to.
    const QString text = m_chatNotes->text;
    QTimer::singleShot(pasteSwapDelay, Qt::PreciseTimer, this, [this, text] {
        if (!m_chatNotes || m_chatNotes->text != text || !ownClipboard())
            return;
        m_chatNotes.reset();
        PasteboardWriter::writeText(text);
        logInfo(QStringLiteral("chat picture pasted → clipboard now holds the notes"));
        Toast::show(QCoreApplication::translate("ScreenshotService", "Now paste the notes"), 2);
    });
}

void ChatCopy::playSavedSound() const
{
    if (!m_sound)
        return;
    // Looked up once and kept, as the theme does not change while the
    // program runs; a desktop without the sound stays silent.
    if (!m_shutter) {
        const QStringList dirs = SoundTheme::dataDirs();
        const QString theme = QStringLiteral("freedesktop");
        std::optional<QString> file = SoundTheme::find(QStringLiteral("screen-capture"), theme, dirs);
        if (!file)
            file = SoundTheme::find(QStringLiteral("camera-shutter"), theme, dirs);
        m_shutter = file;
    }
    if (*m_shutter)
        m_sound->play(**m_shutter);
}

} // namespace tolvan

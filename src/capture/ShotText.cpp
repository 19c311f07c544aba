// The text and the design links of saved areas: read in the background and
// written into the entries in job order on the main thread.
#include "capture/ShotText.h"

#include "capture/ReadingThreads.h"
#include "capture/SecretStep.h"

#include "core/Log.h"
#include "foundation/Graphemes.h"
#include "secrets/ImageText.h"
#include "session/FigmaLink.h"
#include "session/SessionStore.h"

#include <QHash>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvan {

namespace {

// The picture with its hidden rectangles filled with the colour beside
// them: a black cover next to a word makes the recognizer lose the word,
// and what lies under a cover is masked from its rectangle anyway.
QImage withoutCovers(const QImage& image, const QList<QRectF>& hidden)
{
    if (hidden.isEmpty())
        return image;
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    for (const QRectF& r : hidden) {
        const QRect box = r.toAlignedRect().intersected(out.rect());
        if (box.isEmpty())
            continue;
        const QPoint beside(box.left() > 0 ? box.left() - 1 : std::min(box.right() + 1, out.width() - 1),
                            box.center().y());
        p.fillRect(box, out.pixelColor(beside));
    }
    return out;
}

} // namespace

ShotText::ShotText(SessionStore& sessions, QObject* parent)
    : QObject(parent)
    , m_sessions(sessions)
{
}

void ShotText::begin()
{
    ++m_reads;
    emit readsChanged();
}

void ShotText::end()
{
    --m_reads;
    emit readsChanged();
}

void ShotText::readText(const QList<TextJob>& jobs)
{
    if (jobs.isEmpty() || !m_recognizer)
        return;
    begin();
    const auto started = std::chrono::steady_clock::now();
    const std::shared_ptr<TextRecognizer> recognizer = m_recognizer;
    // A picture that could not be read gets no text, as one without any,
    // but the log says it was not read.
    struct Read {
        std::optional<QString> text;
        std::optional<SecretScanner::ReadFailure> failure;
    };
    QtConcurrent::mapped(&readingThreads(), jobs,
                         [recognizer](const TextJob& job) -> Read {
                             const QStringList languages{QStringLiteral("en-US")};
                             const QImage image = withoutCovers(job.image, job.hidden);
                             const SecretScanner::Reading lines = recognizer->read(image, languages);
                             if (!lines)
                                 return {std::nullopt, lines.error()};
                             return {ImageText::text(*lines, job.hidden, QRectF(job.image.rect())), std::nullopt};
                         })
        .then(this,
              [this, jobs, started](const QFuture<Read>& done) {
                  const QList<Read> reads = done.results();
                  qsizetype found = 0;
                  qsizetype chars = 0;
                  qsizetype unread = 0;
                  std::optional<SecretScanner::ReadFailure> why;
                  for (qsizetype i = 0; i < jobs.size(); ++i) {
                      const std::optional<QString> text = i < reads.size() ? reads[i].text : std::nullopt;
                      if (i >= reads.size() || reads[i].failure) {
                          ++unread;
                          if (i < reads.size())
                              why = reads[i].failure;
                      }
                      if (text) {
                          ++found;
                          chars += Graphemes(*text).size(); // as a reader counts them
                      }
                      m_sessions.setText(text, jobs[i].index, jobs[i].directory);
                  }
                  const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count();
                  if (unread > 0)
                      Log::write(Log::Level::error, Log::Category::pipeline,
                                 QStringLiteral("text: %1 of %2 image(s) not read (%3)")
                                     .arg(unread)
                                     .arg(jobs.size())
                                     .arg(why ? SecretStep::unreadText(*why) : QStringLiteral("the reading ended early")));
                  Log::write(Log::Level::info, Log::Category::pipeline,
                             QStringLiteral("text: %1 of %2 image(s) have it · %3 chars · %4 ms")
                                 .arg(found)
                                 .arg(jobs.size())
                                 .arg(chars)
                                 .arg(ms));
                  end();
              })
        .onCanceled(this, [this] {
            end();
        });
}

void ShotText::readFigmaLinks(const QList<FigmaJob>& jobs)
{
    if (jobs.isEmpty())
        return;
    begin();
    // The browser is asked once per process and window title, one question
    // after another, on a thread of its own: each question may block for
    // seconds. The answers and their log lines come back here.
    struct Links {
        QHash<QString, QString> byKey; // empty: no link
        QStringList log;
    };
    QtConcurrent::run(&readingThreads(), [jobs] {
        Links links;
        for (const FigmaJob& job : jobs) {
            const QString key = QString::number(job.browser.pid.value_or(0)) + u'|' + job.windowTitle;
            if (links.byKey.contains(key))
                continue;
            const std::optional<QString> address =
                job.browser.frontTabURL(job.windowTitle, [&links](const QString& line) { links.log.append(line); });
            QString link;
            if (address) {
                if (const std::optional<QString> normalized = FigmaLink::normalized(address))
                    link = *normalized;
                else
                    links.log.append(QStringLiteral("figma: the tab is not a %1 design").arg(FigmaLink::bareDomain));
            }
            links.byKey.insert(key, link);
        }
        return links;
    })
        .then(this,
              [this, jobs](const Links& links) {
                  for (const QString& line : links.log)
                      Log::write(Log::Level::info, Log::Category::capture, line);
                  for (const FigmaJob& job : jobs) {
                      const QString key = QString::number(job.browser.pid.value_or(0)) + u'|' + job.windowTitle;
                      if (const QString link = links.byKey.value(key); !link.isEmpty())
                          m_sessions.setFigma(link, job.index, job.directory);
                  }
                  end();
              })
        .onCanceled(this, [this] {
            end();
        });
}

} // namespace tolvan

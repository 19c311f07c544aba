// The secret step of a whole page: the stitched page is read on its own
// (the frozen screen's scan showed only its top), in tiles when it is tall,
// the findings go to the review dialog and the chosen ones are painted.
#include "capture/ScreenshotService.h"

#include "capture/SecretReviewGate.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "secrets/Redactor.h"

#include <QPromise>
#include <QtConcurrent>

#include <algorithm>

namespace tolvan {

QFuture<std::optional<ScreenshotService::PageSecrets>> ScreenshotService::hidePageSecrets(const QImage& page)
{
    using Answer = std::optional<PageSecrets>;
    if (!m_prefs.hidesSecrets())
        return QtFuture::makeReadyFuture(Answer(PageSecrets{page, {}}));

    auto outcome = std::make_shared<QPromise<Answer>>();
    outcome->start();
    QFuture<Answer> future = outcome->future();
    const auto give = [outcome](Answer answer) {
        outcome->addResult(std::move(answer));
        outcome->finish();
    };
    const bool review = m_prefs.mode() == AppMode::review;
    std::shared_ptr<TextRecognizer> recognizer = m_recognizer;
    const QStringList languages{QStringLiteral("en-US")};
    QtConcurrent::run([recognizer, page, languages]() -> Captured::SecretScan {
        if (!recognizer)
            return std::unexpected(SecretScanner::ReadFailure::unavailable);
        const SecretScanner::Reading lines = recognizer->read(page, languages);
        if (!lines)
            return std::unexpected(lines.error());
        return SecretScanner::findings(*lines, page.size());
    })
        .then(this,
              [this, page, give, review](const Captured::SecretScan& findings) {
                  if (!findings) {
                      // A page that was not read was not checked: said as for
                      // a shot, and in review mode nothing is kept.
                      Log::write(Log::Level::error, Log::Category::privacy,
                                 QStringLiteral("page: text not read (%1)").arg(unreadText(findings.error())));
                      setLastError(scanUnfinishedText(review));
                      give(review ? Answer() : Answer(PageSecrets{page, {}}));
                      return;
                  }
                  Log::write(Log::Level::info, Log::Category::privacy,
                             QStringLiteral("page: found %1 · %2").arg(findings->size()).arg(summary(*findings)));
                  if (findings->isEmpty()) {
                      give(PageSecrets{page, {}});
                      return;
                  }
                  QFuture<SecretReviewGate::Decision> decision;
                  if (m_secretReview) {
                      decision = m_secretReview->present(*findings, page);
                  } else {
                      SecretReviewGate::Decision all{SecretReviewGate::Decision::Kind::hide, {}};
                      for (const SecretFinding& f : *findings)
                          all.ids.insert(f.id);
                      decision = QtFuture::makeReadyFuture(all);
                  }
                  const QList<SecretFinding> found = *findings;
                  decision
                      .then(this,
                            [this, page, found, give](const SecretReviewGate::Decision& d) {
                                using Kind = SecretReviewGate::Decision::Kind;
                                if (d.kind == Kind::cancel) {
                                    give(std::nullopt);
                                    return;
                                }
                                if (d.kind == Kind::keepAll) {
                                    give(PageSecrets{page, {}});
                                    return;
                                }
                                QList<SecretFinding> chosen;
                                QList<QRectF> rects;
                                for (const SecretFinding& f : found)
                                    if (d.ids.contains(f.id)) {
                                        chosen.append(f);
                                        rects.append(f.rect);
                                    }
                                const std::optional<QImage> painted = Redactor::paint(page, rects);
                                if (!painted) {
                                    (void)failedToHide();
                                    give(std::nullopt);
                                    return;
                                }
                                give(PageSecrets{*painted, chosen});
                            })
                      .onCanceled(this, [give] { give(std::nullopt); });
              })
        .onCanceled(this, [give] { give(std::nullopt); });
    return future;
}

} // namespace tolvan

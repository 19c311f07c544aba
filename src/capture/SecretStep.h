#pragma once

#include "capture/Captured.h"
#include "capture/SecretReviewGate.h"
#include "capture/TextRecognizer.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tolvan {

class Preferences;
class ShotStatus;

// The secret step of a shot: the bounded wait for the scan of the frozen
// screen, the findings that matter for this shot, the review and the paint;
// the user's own covers; and the same step for a whole page, which is read
// on its own. Main thread: the step is a chain of continuations on it.
class SecretStep : public QObject {
    Q_OBJECT

public:
    // The painted page and what was painted on it.
    struct PageSecrets {
        QImage image;
        // The secrets painted, in scanner order; the places that show one
        // again are painted with it and not listed.
        QList<SecretFinding> hidden;
    };

    SecretStep(Preferences& prefs, ShotStatus& status, QObject* parent = nullptr);

    void setReview(SecretReviewGate* review) { m_review = review; }
    // What reads a page's text; none: a page cannot be checked.
    void setRecognizer(std::shared_ptr<TextRecognizer> recognizer) { m_recognizer = std::move(recognizer); }
    // How long the step waits for the scan in build and review mode.
    void setScanWaits(std::chrono::milliseconds build, std::chrono::milliseconds review)
    {
        m_buildWait = build;
        m_reviewWait = review;
    }

    // Ends a review on screen with a cancel; false when none is shown.
    bool cancelReview();

    // A capture without a scan comes back unchanged; none when the user
    // cancelled, painting failed or (in review mode) the scan did not answer.
    QFuture<std::optional<Captured>> hideSecrets(const Captured& captured);
    // The user's covers painted on the frozen picture and the areas cut again.
    std::optional<Captured> paintCovers(const Captured& captured);
    // The capture after the review's decision: painted, kept or dropped.
    std::optional<Captured> applyDecision(const Captured& checked, const QList<SecretFinding>& matter,
                                          const SecretReviewGate::Decision& decision);
    // Reports that painting failed; gives none for the caller to return.
    std::optional<Captured> failedToHide();
    // The findings the review lists: all but the places that show again the
    // value of a finding it lists, which go with that finding.
    static QList<SecretFinding> asked(const QList<SecretFinding>& findings);
    // Of `findings`, those the user chose (`ids`) and the places that show
    // their values again.
    static QList<SecretFinding> chosen(const QList<SecretFinding>& findings, const QSet<QUuid>& ids);
    // The findings that can be seen in what this shot saves: all of them
    // when the whole screen is saved too (several areas, or the chat
    // picture of the screen), else those meeting the one area.
    QList<SecretFinding> relevant(const QList<SecretFinding>& findings, const Captured& captured) const;
    // A whole page: recognized on its own, the findings reviewed and the
    // chosen ones painted. None when the user cancelled or painting failed.
    QFuture<std::optional<PageSecrets>> hidePageSecrets(const QImage& page);

    // The scan's answer (its findings, or why the screen was not read; a
    // scan that ended without one was not read), or none when `within` ran
    // out first. The scan is never cancelled. Answers on `context`'s thread.
    static QFuture<std::optional<Captured::SecretScan>> result(const QFuture<Captured::SecretScan>& scan,
                                                               std::chrono::milliseconds within, QObject* context);
    // Why a picture was not read, for the log.
    static QString unreadText(SecretScanner::ReadFailure failure);
    // "API key×1, token×2": the count of each kind, kinds in text order.
    static QString summary(const QList<SecretFinding>& findings);
    // The kind labels of the findings meeting `touching` (all when none),
    // in reading order of their rectangles.
    static QStringList kinds(const QList<SecretFinding>& findings, const std::optional<QRectF>& touching);
    static QString scanUnfinishedText(bool review);
    // The values of the findings, once each, for masking them wherever the
    // shot's text shows them; a key block's first line is no value, and a
    // place that shows a value again adds none.
    static QStringList foundValues(const QList<SecretFinding>& findings);
    // For the log when the wait ran out: the areas left unchecked and how
    // far the reading of the screen had come.
    static QString unfinishedText(const Captured& captured);
    static QString notHiddenText();

private:
    Preferences& m_prefs;
    ShotStatus& m_status;
    SecretReviewGate* m_review = nullptr;
    std::shared_ptr<TextRecognizer> m_recognizer;
    std::chrono::milliseconds m_buildWait{6000};
    std::chrono::milliseconds m_reviewWait{30000};
};

} // namespace tolvan

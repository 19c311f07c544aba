#pragma once

#include "capture/SecretReviewGate.h"
#include "platform/WindowFocus.h"
#include "overlay/SecretReview.h"

namespace tolvan {

// The capture service's review gate over the review dialog.
class DialogSecretReview final : public SecretReviewGate {
public:
    // `focus`: what moves the keyboard to the dialog and back; none leaves
    // that to the window manager.
    explicit DialogSecretReview(std::unique_ptr<WindowFocus> focus = nullptr)
    {
        m_dialog.setWindowFocus(std::move(focus));
    }

    QFuture<Decision> present(const QList<SecretFinding>& findings, const QImage& frozen) override;
    SecretReview& dialog() { return m_dialog; }
    bool showing() const override { return m_dialog.showing(); }
    void cancelShowing() override { m_dialog.cancelShowing(); }

private:
    SecretReview m_dialog;
};

} // namespace tolvan

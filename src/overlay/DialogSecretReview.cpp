#include "overlay/DialogSecretReview.h"

namespace tolvan {

QFuture<SecretReviewGate::Decision> DialogSecretReview::present(const QList<SecretFinding>& findings,
                                                                const QImage& frozen)
{
    return m_dialog.present(findings, frozen).then([](const SecretReview::Decision& d) {
        Decision out;
        out.ids = d.ids;
        switch (d.kind) {
        case SecretReview::Decision::Kind::hide: out.kind = Decision::Kind::hide; break;
        case SecretReview::Decision::Kind::keepAll: out.kind = Decision::Kind::keepAll; break;
        case SecretReview::Decision::Kind::cancel: out.kind = Decision::Kind::cancel; break;
        }
        return out;
    });
}

} // namespace tolvan

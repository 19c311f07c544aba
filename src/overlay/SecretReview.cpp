#include "overlay/SecretReview.h"

#include "platform/WindowFocus.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

QString kindTitle(SecretFinding::Kind kind)
{
    switch (kind) {
    case SecretFinding::Kind::apiKey: return QCoreApplication::translate("SecretReview", "API key");
    case SecretFinding::Kind::token: return QCoreApplication::translate("SecretReview", "token");
    case SecretFinding::Kind::password: return QCoreApplication::translate("SecretReview", "password");
    case SecretFinding::Kind::privateKey: return QCoreApplication::translate("SecretReview", "private key");
    case SecretFinding::Kind::connectionString: return QCoreApplication::translate("SecretReview", "connection string");
    }
    return {};
}

// What the dialog shows and the user changes: the checked findings and the
// one under the pointer.
struct ReviewState {
    QList<SecretFinding> findings;
    QSet<QUuid> checked;
    std::optional<QUuid> highlighted;
    std::function<void()> changed;

    void toggle(const QUuid& id)
    {
        if (!checked.remove(id))
            checked.insert(id);
        changed();
    }
};

// The frozen picture around the findings with a box over each finding.
class Preview final : public QWidget {
public:
    Preview(ReviewState& state, const QImage& frame, QWidget* parent)
        : QWidget(parent)
        , m_state(state)
        , m_frame(frame)
        , m_focus(SecretReview::focus(state.findings, frame.size()))
    {
        setFixedSize(SecretReview::previewSize);
        setCursor(Qt::PointingHandCursor);
    }

    double scale() const
    {
        if (m_focus.isEmpty())
            return 1;
        return std::min(double(height()) / m_focus.height(), double(width()) / m_focus.width());
    }
    QRectF boxOf(const SecretFinding& f) const
    {
        const double s = scale();
        return QRectF((f.rect.left() - m_focus.left()) * s, (f.rect.top() - m_focus.top()) * s,
                      std::max(6.0, f.rect.width() * s), std::max(6.0, f.rect.height() * s));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        const double s = scale();
        if (!m_focus.isEmpty())
            p.drawImage(QRectF(0, 0, m_focus.width() * s, m_focus.height() * s), m_frame, QRectF(m_focus));
        for (const SecretFinding& f : m_state.findings) {
            const bool on = m_state.checked.contains(f.id);
            const double border = m_state.highlighted == f.id ? 3 : 1.5;
            // Drawn inside the box: the pen runs half a border inwards.
            const QRectF box = boxOf(f).adjusted(border / 2, border / 2, -border / 2, -border / 2);
            QPen pen(on ? QColor(Qt::red) : QColor(0, 170, 0), border);
            if (!on)
                pen.setDashPattern({4 / border, 3 / border});
            p.setPen(pen);
            p.setBrush(on ? QColor(0, 0, 0, 199) : Qt::NoBrush);
            p.drawRoundedRect(box, 2, 2);
        }
        p.setClipping(false);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12f);
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The last box drawn is on top.
        for (auto it = m_state.findings.crbegin(); it != m_state.findings.crend(); ++it)
            if (boxOf(*it).contains(event->position())) {
                m_state.toggle(it->id);
                return;
            }
    }

private:
    ReviewState& m_state;
    QImage m_frame;
    QRect m_focus;
};

// One row of the list: check box, kind, label and the masked value.
class Row final : public QFrame {
public:
    Row(ReviewState& state, const SecretFinding& finding, QWidget* parent)
        : QFrame(parent)
        , m_state(state)
        , m_id(finding.id)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 8, 4, 8);
        m_box = new QCheckBox(this);
        m_box->setAccessibleName(kindTitle(finding.kind));
        QObject::connect(m_box, &QCheckBox::clicked, this, [this] { m_state.toggle(m_id); });
        layout->addWidget(m_box, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        auto* first = new QHBoxLayout();
        first->setSpacing(6);
        auto* kind = new QLabel(kindTitle(finding.kind), this);
        QFont bold = kind->font();
        bold.setWeight(QFont::DemiBold);
        kind->setFont(bold);
        m_labelText = finding.label;
        m_label = new QLabel(this);
        m_label->setForegroundRole(QPalette::PlaceholderText);
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_label->setToolTip(finding.label);
        first->addWidget(kind);
        first->addWidget(m_label, 1);
        text->addLayout(first);
        m_masked = finding.masked();
        m_value = new QLabel(this);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        m_value->setFont(mono);
        m_value->setForegroundRole(QPalette::PlaceholderText);
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->addWidget(m_value);
        layout->addLayout(text, 1);
        setFrameShape(QFrame::NoFrame);
        refresh();
    }
    void refresh()
    {
        m_box->setChecked(m_state.checked.contains(m_id));
        m_value->setText(m_value->fontMetrics().elidedText(m_masked, Qt::ElideMiddle, std::max(40, m_value->width())));
        // A label longer than the row ends in "…" rather than mid-letter.
        m_label->setText(m_label->fontMetrics().elidedText(m_labelText, Qt::ElideRight, std::max(40, m_label->width())));
    }

protected:
    void enterEvent(QEnterEvent*) override
    {
        m_state.highlighted = m_id;
        m_state.changed();
    }
    void leaveEvent(QEvent*) override
    {
        if (m_state.highlighted == m_id) {
            m_state.highlighted.reset();
            m_state.changed();
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        refresh();
    }

private:
    ReviewState& m_state;
    QUuid m_id;
    QString m_masked;
    QString m_labelText;
    QCheckBox* m_box = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_value = nullptr;
};

class ReviewDialog final : public QDialog {
public:
    ReviewDialog(const QList<SecretFinding>& findings, const QImage& frame,
                 std::function<void(const SecretReview::Decision&)> answer)
        : m_answer(std::move(answer))
    {
        setWindowTitle(QCoreApplication::translate("SecretReview", "Possible secrets found"));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_DeleteOnClose);
        m_state.findings = findings;
        for (const SecretFinding& f : findings)
            m_state.checked.insert(f.id);
        m_state.changed = [this] { refresh(); };

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        auto* header = new QVBoxLayout();
        header->setSpacing(4);
        auto* title = new QLabel(QCoreApplication::translate("SecretReview", "Possible secrets found"), this);
        QFont big = title->font();
        big.setPixelSize(18);
        big.setWeight(QFont::DemiBold);
        title->setFont(big);
        auto* sentence = new QLabel(QCoreApplication::translate("SecretReview", "Tolvan hides the checked ones before the image goes anywhere. It helps notice "
                                       "keys and passwords, but it can miss some, so glance at the picture yourself."),
                                    this);
        QFont small = sentence->font();
        small.setPixelSize(13);
        sentence->setFont(small);
        sentence->setWordWrap(true);
        sentence->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(title);
        header->addWidget(sentence);
        column->addLayout(header);

        auto* middle = new QHBoxLayout();
        middle->setSpacing(16);
        m_preview = new Preview(m_state, frame, this);
        middle->addWidget(m_preview, 0, Qt::AlignTop);
        auto* scroll = new QScrollArea(this);
        scroll->setFixedHeight(SecretReview::previewSize.height());
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const SecretFinding& f : findings) {
            auto* row = new Row(m_state, f, list);
            m_rows.append(row);
            rows->addWidget(row);
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setForegroundRole(QPalette::Mid);
            rows->addWidget(divider);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        middle->addWidget(scroll, 1);
        column->addLayout(middle);

        auto* buttons = new QHBoxLayout();
        auto* cancel = new QPushButton(QCoreApplication::translate("SecretReview", "Cancel"), this);
        cancel->setAutoDefault(false);
        auto* keep = new QPushButton(QCoreApplication::translate("SecretReview", "Continue without hiding"), this);
        keep->setAutoDefault(false);
        m_main = new QPushButton(this);
        m_main->setDefault(true);
        m_main->setAutoDefault(true);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        buttons->addWidget(keep);
        buttons->addWidget(m_main);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { reply({SecretReview::Decision::Kind::cancel, {}}); });
        connect(keep, &QPushButton::clicked, this, [this] { reply({SecretReview::Decision::Kind::keepAll, {}}); });
        connect(m_main, &QPushButton::clicked, this, [this] {
            if (m_state.checked.isEmpty())
                reply({SecretReview::Decision::Kind::keepAll, {}});
            else
                reply({SecretReview::Decision::Kind::hide, m_state.checked});
        });
        // Escape and the close button reject.
        connect(this, &QDialog::rejected, this, [this] { reply({SecretReview::Decision::Kind::cancel, {}}); });

        refresh();
        setFixedSize(900, sizeHint().height());
    }

    // Later answers, closing included, go nowhere.
    void disarm() { m_answer = nullptr; }

    void reply(const SecretReview::Decision& decision)
    {
        if (!m_answer)
            return;
        auto answer = std::move(m_answer);
        m_answer = nullptr;
        answer(decision);
    }

private:
    void refresh()
    {
        const int n = int(m_state.checked.size());
        m_main->setText(n > 0 ? QCoreApplication::translate("SecretReview", "Hide %n and continue", nullptr, n) : QCoreApplication::translate("SecretReview", "Continue"));
        for (Row* row : m_rows)
            row->refresh();
        m_preview->update();
    }

    ReviewState m_state;
    std::function<void(const SecretReview::Decision&)> m_answer;
    Preview* m_preview = nullptr;
    QList<Row*> m_rows;
    QPushButton* m_main = nullptr;
};

} // namespace

SecretReview::SecretReview(QObject* parent)
    : QObject(parent)
{
}

SecretReview::~SecretReview()
{
    cancelShowing();
}

void SecretReview::setWindowFocus(std::unique_ptr<WindowFocus> focus)
{
    m_focus = std::move(focus);
}

QRect SecretReview::focus(const QList<SecretFinding>& findings, QSize picture)
{
    const QRectF whole(QPointF(0, 0), QSizeF(picture));
    if (findings.isEmpty() || picture.isEmpty())
        return whole.toAlignedRect();
    QRectF r = findings.first().rect;
    for (const SecretFinding& f : findings)
        r = r.united(f.rect);
    const double margin = std::max(r.width(), r.height()) * 0.2 + 160;
    r = r.adjusted(-margin, -margin, margin, margin).intersected(whole);
    const double aspect = double(previewSize.width()) / previewSize.height();
    const QPointF centre = r.center();
    if (r.height() > 0 && aspect > r.width() / r.height())
        r.setWidth(r.height() * aspect);
    else
        r.setHeight(r.width() / aspect);
    r.moveCenter(centre);
    r.setWidth(std::min(r.width(), whole.width()));
    r.setHeight(std::min(r.height(), whole.height()));
    r.moveCenter(centre);
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.right() > whole.right())
        r.moveRight(whole.right());
    if (r.top() < 0)
        r.moveTop(0);
    if (r.bottom() > whole.bottom())
        r.moveBottom(whole.bottom());
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    return QRect(QPoint(left, top), QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1));
}

QFuture<SecretReview::Decision> SecretReview::present(const QList<SecretFinding>& findings, const QImage& frame)
{
    // One dialog at a time: the caller of an open one is not left waiting.
    cancelShowing();
    m_before.reset();
    if (m_focus)
        if (const std::optional<WindowFocus::Window> active = m_focus->active();
            active && active->pid != QCoreApplication::applicationPid())
            m_before = active->id;
    m_promise = std::make_unique<QPromise<Decision>>();
    m_promise->start();
    QFuture<Decision> future = m_promise->future();
    auto* dialog = new ReviewDialog(findings, frame, [guard = QPointer<SecretReview>(this)](const Decision& d) {
        if (guard)
            guard->finish(d);
    });
    m_dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Qt's own request names the last user time of this program, which the
    // window manager's focus-stealing prevention may hold against it while
    // another application has the keyboard; the user just pressed the
    // trigger for this dialog, so it asks as the user's side would.
    if (m_focus)
        m_focus->activate(dialog->winId());
    return future;
}

bool SecretReview::showing() const
{
    return m_promise != nullptr;
}

void SecretReview::cancelShowing()
{
    if (m_promise)
        finish({Decision::Kind::cancel, {}});
}

QDialog* SecretReview::dialog() const
{
    return m_dialog;
}

void SecretReview::finish(const Decision& decision)
{
    if (!m_promise)
        return; // only the first answer counts
    std::unique_ptr<QPromise<Decision>> promise = std::move(m_promise);
    if (QPointer<QDialog> dialog = m_dialog) {
        m_dialog = nullptr;
        // Closing answers nothing more: the dialog's answer is spent.
        static_cast<ReviewDialog*>(dialog.data())->disarm();
        dialog->close();
    }
    if (m_before && m_focus)
        m_focus->activate(*m_before);
    m_before.reset();
    promise->addResult(decision);
    promise->finish();
}

} // namespace tolvan

#include "settings/DividedRows.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace tolvan {

namespace {

// One hairline across the card, in the text colour made faint, so it reads
// in light and dark alike.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.16f * 0.6f);
        p.fillRect(rect(), line);
    }
};

} // namespace

DividedRows::DividedRows(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

DividedRows::~DividedRows()
{
    // The rows go with this widget's children, after its own fields: they
    // must not call back into it then.
    for (QWidget* row : std::as_const(m_rows))
        disconnect(row, nullptr, this, nullptr);
}

void DividedRows::setRows(const QList<QWidget*>& rows)
{
    // Emptied first: a deleted row's own clean-up then finds nothing to do.
    const QList<QWidget*> oldRows = std::exchange(m_rows, {});
    const QList<QWidget*> oldDividers = std::exchange(m_dividers, {});
    for (QWidget* row : oldRows) {
        row->removeEventFilter(this);
        delete row;
    }
    qDeleteAll(oldDividers);
    auto* box = static_cast<QVBoxLayout*>(layout());
    for (QWidget* row : rows) {
        auto* divider = new Divider;
        box->addWidget(row);
        box->addWidget(divider);
        row->installEventFilter(this);
        // A row deleted by its owner leaves the list with its divider.
        connect(row, &QObject::destroyed, this, [this, row] {
            const qsizetype i = m_rows.indexOf(row);
            if (i < 0)
                return;
            m_rows.removeAt(i);
            delete m_dividers.takeAt(i);
            place();
        });
        m_rows.append(row);
        m_dividers.append(divider);
    }
    place();
}

QList<QWidget*> DividedRows::shownDividers() const
{
    QList<QWidget*> shown;
    for (QWidget* divider : m_dividers)
        if (!divider->isHidden())
            shown.append(divider);
    return shown;
}

bool DividedRows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        place();
    return QWidget::eventFilter(watched, event);
}

void DividedRows::place()
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i]->isHidden())
            last = i;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_dividers[i]->setVisible(!m_rows[i]->isHidden() && i < last);
}

} // namespace tolvan

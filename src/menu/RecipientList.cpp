#include "menu/RecipientList.h"

#include "menu/MenuLook.h"
#include "menu/PanelRow.h"
#include "menu/TextBlock.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvan {

namespace {

// One recipient: the check mark or circle, the label, and the maker's name
// at the right. No hover highlight; the whole row takes the click.
class ChoiceRow : public QWidget {
public:
    explicit ChoiceRow(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(RecipientList::choiceHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    RecipientList::Choice choice;
    std::function<void()> action;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        constexpr int side = 10;
        constexpr int mark = 14;
        // The filled check mark of the current recipient, a ring for the others.
        const QRectF ring(side + 0.5, (height() - mark) / 2.0 + 0.5, mark - 1, mark - 1);
        if (choice.current) {
            p.setPen(Qt::NoPen);
            p.setBrush(MenuLook::accent(pal));
            p.drawEllipse(ring);
            QPen tick(MenuLook::background(pal), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            const QPointF o = ring.topLeft();
            const double s = ring.width();
            p.drawPolyline(QList<QPointF>{o + QPointF(0.28 * s, 0.52 * s), o + QPointF(0.44 * s, 0.68 * s),
                                          o + QPointF(0.72 * s, 0.36 * s)});
        } else {
            p.setPen(QPen(MenuLook::secondary(pal), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
        }
        const int textLeft = side + mark + 8;
        const QFont nameFont = MenuLook::font(12);
        const QFontMetrics nameMetrics(nameFont);
        const QString name = nameMetrics.elidedText(MenuLook::oneLine(choice.name), Qt::ElideMiddle, width() / 3);
        const int nameWidth = nameMetrics.horizontalAdvance(name);
        p.setFont(nameFont);
        p.setPen(MenuLook::secondary(pal));
        p.drawText(QRect(width() - side - nameWidth, 0, nameWidth, height()), Qt::AlignRight | Qt::AlignVCenter, name);
        const QFont labelFont = MenuLook::font(13, choice.current ? QFont::DemiBold : QFont::Normal);
        const int labelWidth = std::max(0, width() - side - nameWidth - 8 - textLeft);
        p.setFont(labelFont);
        p.setPen(MenuLook::primary(pal));
        p.drawText(QRect(textLeft, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(MenuLook::oneLine(choice.label), Qt::ElideMiddle, labelWidth));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action)
            action();
    }
};

} // namespace

RecipientList::RecipientList(QWidget* parent)
    : QWidget(parent)
    , m_caption(new TextBlock(this))
    , m_add(new PanelRow(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_caption);
    column->addWidget(m_add);
    m_add->action = [this] {
        if (onAdd)
            onAdd();
    };
}

void RecipientList::set(const QString& caption, const QList<Choice>& choices, const QString& addTitle)
{
    static_cast<TextBlock*>(m_caption)
        ->set({{caption, MenuLook::font(11), QColor()}}, QMargins(10, 4, 10, 0), 0);
    m_add->set(addTitle);
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (m_rows.size() > choices.size())
        delete m_rows.takeLast();
    while (m_rows.size() < choices.size()) {
        auto* row = new ChoiceRow(this);
        column->insertWidget(int(m_rows.size()) + 1, row);
        m_rows.append(row);
    }
    m_choices = choices;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        auto* row = static_cast<ChoiceRow*>(m_rows[i]);
        row->choice = choices[i];
        row->action = [this, i] {
            if (onChoose)
                onChoose(i);
        };
        row->update();
    }
}

} // namespace tolvan

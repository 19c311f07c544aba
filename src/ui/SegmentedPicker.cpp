#include "ui/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace tolvan {

SegmentedPicker::SegmentedPicker(QButtonGroup* group, const QList<std::pair<QString, int>>& segments,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setStyleSheet(QStringLiteral("QPushButton { padding: 3px 12px; }"
                                 "QPushButton:checked { background: palette(highlight);"
                                 " color: palette(highlighted-text); border-radius: 5px; }"));
    group->setExclusive(true);
    for (const auto& [title, id] : segments) {
        auto* button = new QPushButton(title);
        button->setCheckable(true);
        group->addButton(button, id);
        row->addWidget(button);
    }
}

} // namespace tolvan

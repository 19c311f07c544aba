#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QButtonGroup;

namespace tolvan {

// A choice of a few: checkable buttons side by side without gaps, the chosen
// one filled with the highlight colour so it reads as chosen in a light and
// a dark palette alike. The buttons join `group` (made exclusive) with the
// given ids, so the caller reads and sets the choice through the group.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    // Each segment is its title and its id in `group`.
    SegmentedPicker(QButtonGroup* group, const QList<std::pair<QString, int>>& segments, QWidget* parent = nullptr);
};

} // namespace tolvan

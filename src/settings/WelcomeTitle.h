#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvan::welcome {

// A walkthrough page's heading, with an optional line under it that wraps
// in full; without the line there is no empty room below the heading.
class Title : public QWidget {
    Q_OBJECT

public:
    explicit Title(const QString& text, const QString& detail = QString(), QWidget* parent = nullptr);

    QLabel* heading() const { return m_heading; }
    // None when no detail was given.
    QLabel* detail() const { return m_detail; }

private:
    QLabel* m_heading;
    QLabel* m_detail = nullptr;
};

} // namespace tolvan::welcome

#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tolvan::welcome {

// One permission of the walkthrough: a green check or an empty ring, its
// name and a wrapped line about it, and, only while it is missing, a button
// that runs `action`.
class PermissionRow : public QWidget {
    Q_OBJECT

public:
    PermissionRow(const QString& title, const QString& detail, bool granted, const QString& allowTitle,
                  std::function<void()> action, QWidget* parent = nullptr);

    bool isGranted() const { return m_granted; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    // None while granted.
    QPushButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_granted;
    QWidget* m_markSlot;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_button = nullptr;
};

} // namespace tolvan::welcome

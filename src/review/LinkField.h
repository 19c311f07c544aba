#pragma once

#include <QLineEdit>
#include <QString>

namespace tolvan {

// A read-only field for a link too long to show: it shows the link cut in
// the middle while it does not have the keyboard, and the whole link once
// it has, so that selecting and copying always take the real text.
class LinkField : public QLineEdit {
    Q_OBJECT

public:
    explicit LinkField(const QString& link, QWidget* parent = nullptr);

    QString link() const { return m_link; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElided();

    QString m_link;
};

} // namespace tolvan

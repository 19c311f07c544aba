#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tolvan {

// The bubble under a launcher icon: a title over a text that wraps, 250
// wide, always dark. It draws itself at `alpha` as one layer, and new words
// given to a bubble on screen cross-fade from the old ones.
class LauncherTip : public QWidget {
    Q_OBJECT

public:
    explicit LauncherTip(QWidget* parent = nullptr);

    // New words at once.
    void setWords(const QString& title, const QString& text);
    // New words that fade in over the old bubble while it fades out, in
    // 0.14 s.
    void crossFadeTo(const QString& title, const QString& text);
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    // The bubble's size for these words.
    static QSize fittingSize(const QString& title, const QString& text);
    QSize fittingSize() const { return fittingSize(m_title, m_text); }

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // How far the cross-fade has come: 1 when none runs.
    double wordsMix() const { return m_old.isNull() ? 1 : m_mix; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bubble(QSize size) const;

    QString m_title;
    QString m_text;
    double m_alpha = 1;
    QImage m_old; // the bubble being faded out
    double m_mix = 1;
    QVariantAnimation* m_words;
};

} // namespace tolvan

#pragma once

#include "page/PageReviewControls.h"
#include "platform/ScreenFacts.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace tolvan {

class PanelWindow;

// The bar of a page review near the bottom of its screen: how many places
// are marked, and Undo, Done and Cancel. A glass card in a panel that never
// activates on its own and stays out of every capture while shown; Return
// presses Done once the bar has the keyboard. Main thread.
class PageReviewBar : public QObject, public PageReviewControls {
    Q_OBJECT

public:
    static constexpr double width = 660;
    static constexpr double height = 48;

    PageReviewBar(const ScreenFacts& screen, std::function<void()> onUndo, std::function<void()> onDone,
                  std::function<void()> onCancel);
    ~PageReviewBar() override;

    // The label's count and Undo, enabled only with places.
    void update(int places) override;
    void close() override;

    static QString labelText(int places);
    // The bar's frame on a screen whose visible frame is `visible`.
    static QRectF frame(const QRectF& visible);

    // What is on screen, for tests.
    PanelWindow* panel() const;
    QLabel* label() const { return m_label; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPointer<PanelWindow> m_panel;
    QLabel* m_label = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tolvan

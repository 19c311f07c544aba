#pragma once

#include "support/WaitUntil.h"
#include "support/XTestClient.h"

#include <QPoint>
#include <QString>

namespace tolvan::test {

// The user's hands through XTest: pointer moves, clicks and drags with the
// left button, typing, and the whole shot gesture in the running program.
class ShotHands : public XTestClient {
public:
    static constexpr quint32 keyReturn = 0xff0d;
    static constexpr quint32 keySuperR = 0xffec;

    void moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p.x(), p.y()); }

    // Move, press, release; the server has all three on return.
    void click(QPoint at)
    {
        moveTo(at);
        fake(XCB_BUTTON_PRESS, 1, 0, 0);
        fake(XCB_BUTTON_RELEASE, 1, 0, 0);
        sync();
    }

    // One tap a character, without Shift: lower-case letters, digits and
    // spaces, whose keysyms are their code points.
    void type(const QString& text)
    {
        for (const QChar c : text)
            tapKey(c.unicode());
    }

    // Press, ten steps to `to`, release.
    void drag(QPoint from, QPoint to)
    {
        moveTo(from);
        fake(XCB_BUTTON_PRESS, 1, 0, 0);
        for (int i = 1; i <= 10; ++i)
            moveTo(from + (to - from) * i / 10);
        fake(XCB_BUTTON_RELEASE, 1, 0, 0);
        sync();
    }

    // Press and ten steps to `to`, the button still held: a drag under way.
    void hold(QPoint from, QPoint to)
    {
        moveTo(from);
        fake(XCB_BUTTON_PRESS, 1, 0, 0);
        for (int i = 1; i <= 10; ++i)
            moveTo(from + (to - from) * i / 10);
        sync();
    }
    void release()
    {
        fake(XCB_BUTTON_RELEASE, 1, 0, 0);
        sync();
    }

    // The default trigger: a double tap of the right Super key.
    void trigger()
    {
        tapKey(keySuperR);
        tapKey(keySuperR);
    }

    // A shot as a user takes one with the default trigger: the pointer out
    // of the way, a double tap of the right Super key, the drag once
    // `overlayShown()` holds, and Return. False, with nothing dragged, when
    // no overlay showed within 10 s.
    template <typename Predicate>
    bool shoot(QPoint from, QPoint to, Predicate overlayShown)
    {
        moveTo(QPoint(20, 20));
        trigger();
        if (!waitUntil(overlayShown, 10000))
            return false;
        waitUntil([] { return false; }, 300);
        drag(from, to);
        waitUntil([] { return false; }, 300);
        tapKey(keyReturn);
        return true;
    }
};

} // namespace tolvan::test

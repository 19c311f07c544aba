#pragma once

// Another program on the desktop's clipboard: xclip takes it with a text,
// serves one request, then exits. One still running is killed with this
// object.
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

namespace tolvan::test {

class ForeignClipboard {
public:
    ForeignClipboard() = default;
    ForeignClipboard(const ForeignClipboard&) = delete;
    ForeignClipboard& operator=(const ForeignClipboard&) = delete;
    ~ForeignClipboard()
    {
        if (m_xclip.state() != QProcess::NotRunning) {
            m_xclip.kill();
            m_xclip.waitForFinished();
        }
    }

    // Returns once this program no longer owns the clipboard.
    void copy(const QByteArray& text)
    {
        m_xclip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-loops", "1"});
        ASSERT_TRUE(m_xclip.waitForStarted(5000));
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
        ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 3000));
    }

private:
    QProcess m_xclip;
};

} // namespace tolvan::test

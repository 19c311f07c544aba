#pragma once

// What the tests of notes without a screenshot share: the shared settings
// set to build mode with no project, toasts collected instead of shown, an
// empty clipboard, and the notes the sessions under a folder hold.
#include "core/Preferences.h"
#include "core/Toast.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>

namespace tolvan::test {

// The notes of every session.json under `root`, as raw text.
inline QString sessionsText(const QString& root)
{
    QString all;
    QDirIterator it(root, {QStringLiteral("session.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

class NoteFixture : public ::testing::Test {
protected:
    ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    QStringList toasts;

    NoteFixture()
    {
        Toast::setPresenter([this](const QString& text, double seconds) {
            toasts << QStringLiteral("%1 (%2 s)").arg(text).arg(seconds);
        });
        Preferences& prefs = Preferences::shared();
        prefs.setVoiceEnabled(false);
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("claudeCode"));
        prefs.selectProject(std::nullopt);
        QApplication::clipboard()->clear();
    }
    ~NoteFixture() override
    {
        Toast::setPresenter(nullptr);
        Preferences& prefs = Preferences::shared();
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("claudeCode"));
        prefs.selectProject(std::nullopt);
    }
};

} // namespace tolvan::test

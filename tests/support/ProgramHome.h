#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace tolvan::test {

// Makes a fresh home for a program a test starts with
// privateHomeEnvironment(home, home + "/runtime"): the XDG folders, a tmp
// folder, the runtime folder open to its owner only, and `project` (a
// folder name) for the program to work in. False when any of them could
// not be made.
inline bool makeProgramHome(const QString& home, const QString& project)
{
    for (const QString& sub : {QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".local/state"),
                               QStringLiteral(".cache"), QStringLiteral("tmp"), QStringLiteral("runtime"), project})
        if (!QDir().mkpath(home + "/" + sub))
            return false;
    return QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace tolvan::test

#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::test {

// A temporary folder on another file system than the private home, where a
// rename fails with EXDEV: /dev/shm, a tmpfs on nearly every Linux system.
// Null where there is none; `reason` then says why, for GTEST_SKIP().
inline std::unique_ptr<QTemporaryDir> otherFileSystem(QString& reason)
{
    struct stat home {};
    struct stat shm {};
    if (::stat(QFile::encodeName(homeDir()).constData(), &home) != 0) {
        reason = "the test home cannot be examined";
        return nullptr;
    }
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0) {
        reason = "no writable /dev/shm";
        return nullptr;
    }
    if (home.st_dev == shm.st_dev) {
        reason = "/dev/shm shares the home's file system";
        return nullptr;
    }
    auto folder = std::make_unique<QTemporaryDir>("/dev/shm/tolvan-test-XXXXXX");
    if (!folder->isValid()) {
        reason = "no temporary folder in /dev/shm";
        return nullptr;
    }
    return folder;
}

} // namespace tolvan::test

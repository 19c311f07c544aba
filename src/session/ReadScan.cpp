#include "session/ReadScan.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tolvan::ReadScan {

bool anyMarked(const QString& folder)
{
    // Runs on the main thread after each shot, over a folder that may hold
    // thousands of sessions: one listing and one stat per folder, relative
    // to the open folder, without building a path text for each.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::string mark;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // A plain file holds nothing; other kinds (and file systems that do
        // not say) are asked.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        mark.assign(entry->d_name);
        mark.append("/.read");
        struct stat info;
        if (::fstatat(fd, mark.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir); // closes fd too
    return found;
}

} // namespace tolvan::ReadScan

// Test helper: removes a path and everything under it by the bytes of its names, for folders
// holding names that are not UTF-8 (QTemporaryDir cannot reach them).
#pragma once
#include <QByteArray>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

inline void RemoveByBytes(const QByteArray& Path)
{
    struct stat st {};
    if (::lstat(Path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(Path.constData())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    RemoveByBytes(Path + "/" + e->d_name);
            ::closedir(d);
        }
        ::rmdir(Path.constData());
    } else {
        ::unlink(Path.constData());
    }
}

// decodefloor FOLDER [--procs N]: the floor a thumbnail load is measured against: every JPEG of
// FOLDER fully decoded by libjpeg (to RGB, no scaling), split over N processes (one per core by
// default), each reading its files whole into memory first, as a loader would. Prints the wall
// time and the CPU time of all processes.
#include <cstddef>
#include <cstdio>

#include "FloorJpegDecode.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Decodes one file whole; false when libjpeg refused it.
bool Decode(const std::string& Path, std::vector<unsigned char>& Data, std::vector<unsigned char>& Pixels)
{
    FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    Data.resize(size_t(size > 0 ? size : 0));
    const bool read = size > 0 && std::fread(Data.data(), 1, Data.size(), f) == Data.size();
    std::fclose(f);
    if (!read)
        return false;
    return floorjpeg::Decode(Data.data(), Data.size(), Pixels);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    long procs = sysconf(_SC_NPROCESSORS_ONLN);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--procs") && i + 1 < argc)
            procs = std::atol(argv[++i]);
        else
            folder = argv[i];
    }
    if (folder.empty() || procs < 1) {
        std::fprintf(stderr, "usage: decodefloor FOLDER [--procs N]\n");
        return 2;
    }
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && (name.ends_with(".jpg") || name.ends_with(".jpeg") || name.ends_with(".JPG")))
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    const auto start = std::chrono::steady_clock::now();
    for (long p = 0; p < procs; ++p) {
        if (fork() == 0) {
            std::vector<unsigned char> data, pixels;
            int failed = 0;
            for (size_t i = size_t(p); i < files.size(); i += size_t(procs))
                failed += !Decode(files[i], data, pixels);
            _exit(failed ? 1 : 0);
        }
    }
    int failedProcs = 0;
    for (long p = 0; p < procs; ++p) {
        int status = 0;
        wait(&status);
        failedProcs += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double cpu = double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                       double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
    std::printf("full decode: %zu files, %ld processes, %.3f seconds wall, %.3f seconds CPU%s\n", files.size(), procs,
                wall, cpu, failedProcs ? " (some files failed)" : "");
    return failedProcs ? 1 : 0;
}

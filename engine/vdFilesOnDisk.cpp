#include "vdFilesOnDisk.h"

#include "FileNameCodec.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace {

// Below this many paths the threads cost more than they save.
constexpr size_t kPathsPerThread = 2048;
constexpr unsigned kMaxThreads = 8;

uint8_t OnDisk(const QString& Path)
{
    struct stat st {};
    if (::stat(EncodeFileName(Path).constData(), &st) == 0)
        return S_ISREG(st.st_mode) ? 1 : 0;
    return errno == ENOENT || errno == ENOTDIR ? 0 : 1;
}

void Look(const std::vector<QString>& Paths, std::vector<uint8_t>& Out, size_t From, size_t To)
{
    for (size_t i = From; i < To; ++i)
        Out[i] = OnDisk(Paths[i]);
}

} // namespace

std::vector<uint8_t> FilesOnDisk(const std::vector<QString>& Paths)
{
    std::vector<uint8_t> out(Paths.size(), 1);
    const size_t n = Paths.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>({size_t(std::min(cores, kMaxThreads)), n / kPathsPerThread});
    if (threads < 2) {
        Look(Paths, out, 0, n);
        return out;
    }
    // Each thread looks at a range of its own and writes only its own entries; all are joined
    // before the result leaves.
    const size_t share = (n + threads - 1) / threads;
    {
        std::vector<std::jthread> lookers;
        lookers.reserve(threads - 1);
        for (size_t t = 1; t < threads; ++t) {
            const size_t from = std::min(n, t * share), to = std::min(n, from + share);
            lookers.emplace_back([&Paths, &out, from, to] { Look(Paths, out, from, to); });
        }
        Look(Paths, out, 0, std::min(n, share));
    }
    return out;
}

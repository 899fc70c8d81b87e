#pragma once

#include <QProcess>

#include <signal.h>
#include <sys/resource.h>

namespace brindle::test {

// Runs the program that process starts as on a full disk: no file it writes may grow past
// bytes, and a write that would fails (with EFBIG) instead of ending the program.
inline void limitFileSize(QProcess &process, rlim_t bytes)
{
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

} // namespace brindle::test

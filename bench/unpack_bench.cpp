#include "core/activity_log.h"
#include "extras/content_package.h"
#include "extras/rar_writer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntryBytes = 256 * 1024;

// A package of stored entries of 256 KB of incompressible bytes, as pictures are, and the
// folder it is unpacked into.
class PackageBench
{
public:
    explicit PackageBench(int megabytes)
    {
        QVector<brindle::testing::RarTestEntry> entries;
        for (int n = 0; n < megabytes * 4; ++n) {
            QByteArray data(kEntryBytes, '\0');
            QRandomGenerator generator(quint32(n + 1));
            generator.fillRange(reinterpret_cast<quint32 *>(data.data()), kEntryBytes / 4);
            entries.append({"S\\picture" + QByteArray::number(n) + ".gif", data});
        }
        QFile file(package());
        file.open(QIODevice::WriteOnly);
        file.write(brindle::testing::rar4(entries));
        QDir(m_dir.path()).mkpath(QStringLiteral("custom"));
        QDir(m_dir.path()).mkpath(QStringLiteral("copy"));
    }
    QString package() const { return m_dir.filePath(QStringLiteral("S.rar.cc")); }
    QString folder() const { return m_dir.filePath(QStringLiteral("custom/")); }
    QString copy() const { return m_dir.filePath(QStringLiteral("copy/S.rar.cc")); }

private:
    QTemporaryDir m_dir;
};

// Into an empty custom folder, as the daily check finds it for a subscription without content.
void BM_Unpack(benchmark::State &state)
{
    const PackageBench bench(int(state.range(0)));
    brindle::ActivityLog log;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(bench.folder() + QStringLiteral("S")).removeRecursively();
        state.ResumeTiming();
        if (!brindle::UNPACK_Archive(log, bench.package(), bench.folder(), QString()))
            state.SkipWithError("unpacking failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_Unpack)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Over the files of the same package, as "Check ALL Subscriptions (Update)" does: each file is
// renamed over its older copy, which the file system makes pay for.
void BM_UnpackOverExisting(benchmark::State &state)
{
    const PackageBench bench(int(state.range(0)));
    brindle::ActivityLog log;
    brindle::UNPACK_Archive(log, bench.package(), bench.folder(), QString());
    for (auto _ : state) {
        if (!brindle::UNPACK_Archive(log, bench.package(), bench.folder(), QString()))
            state.SkipWithError("unpacking failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_UnpackOverExisting)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes read and written to a new file through QFile, block by block.
void BM_CopyWithQFile(benchmark::State &state)
{
    const PackageBench bench(int(state.range(0)));
    QByteArray buffer(64 * 1024, '\0');
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(bench.copy());
        state.ResumeTiming();
        QFile in(bench.package());
        QFile out(bench.copy());
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            state.SkipWithError("copy failed");
        for (qint64 read = 0; (read = in.read(buffer.data(), buffer.size())) > 0;)
            out.write(buffer.constData(), read);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_CopyWithQFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

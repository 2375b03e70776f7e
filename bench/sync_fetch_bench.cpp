// A fetch from a sync folder whose journal holds 40,000 entries: what the folder's worker spends on it
// (read, open and replay every entry), and how long the window's thread stands still meanwhile.
#include "platform/CloudSyncEngine.h"
#include "platform/Files.h"
#include "platform/FolderCloudDatabase.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace orvelle;
using namespace orvelle::platform::cloud;

namespace {

constexpr int kEntries = 40000;

// One device's save, written again and again: every entry is read and opened at each fetch, as in a
// folder shared for years.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<FolderCloudDatabase> database = std::make_shared<FolderCloudDatabase>(dir.path(), QByteArray(32, '\x5a'));

    Fixture() {
        const ZoneID zone{QStringLiteral("history")};
        CloudRecord record;
        record.recordType = QStringLiteral("HistoryRecord");
        record.recordID = {QStringLiteral("4F1A7C2E-0000-4000-8000-000000000001"), zone};
        record.setValue(QStringLiteral("response"), QString(300, QLatin1Char('w')));
        if (database->saveZone(zone, QStringLiteral("writer")) || !database->saveRecord(record, QStringLiteral("writer")))
            throw std::runtime_error("could not write the journal");
        const QString journal = QDir(dir.path()).filePath(QStringLiteral("journal"));
        const QByteArray entry = platform::readWholeFile(journal)->trimmed().split('\n').last() + '\n';
        if (!platform::appendToRegularFile(journal, entry.repeated(kEntries - 2))) throw std::runtime_error("could not grow the journal");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The worker's part: one fetch of a device that has seen everything (nothing new comes back).
void BM_FolderFetch40k(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto changes = f.database->fetchChanges(QString::number(kEntries), QStringLiteral("reader"));
        if (!changes) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(changes);
    }
}

// The window's part: the longest the event loop went without turning during an engine's fetch.
void BM_EngineFetch40k_WindowStall(benchmark::State& state) {
    Fixture& f = fixture();
    testing::ManualClock clock;
    CloudSyncEngine engine({f.database, std::nullopt, nullptr, false}, clock);
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        QMetaObject::invokeMethod(qApp, [&] { engine.fetchChanges([&](auto) { done = true; }); }, Qt::QueuedConnection);
        const auto stall = testing::longestStallUntil([&] { return done; }, std::chrono::seconds(60));
        if (!done) state.SkipWithError("fetch did not end");
        longest = std::max(longest, double(stall.count()));
    }
    state.counters["longest_stall_ms"] = longest;
}

}  // namespace

BENCHMARK(BM_FolderFetch40k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFetch40k_WindowStall)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

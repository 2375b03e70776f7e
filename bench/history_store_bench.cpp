// A user's history at 10,000 dictations: open, append one record, search the list, and the floor
// (read the file and AES-GCM-open it) that open and append cannot beat.
#include "platform/Buffers.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/InMemoryKeychainBackend.h"
#include "storage/DeviceHistorySealing.h"
#include "storage/HistoryListModel.h"
#include "storage/HistoryStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace orvelle;
using namespace orvelle::storage;

namespace {

// Also the index at which BM_Append goes on, right after the last record the fixture wrote.
constexpr int kRecords = 10000;

// A typical dictation: two or three sentences.
QString sentence(std::mt19937& rng) {
    static const QStringList words = {"meeting", "tomorrow", "please", "send", "the", "report", "before", "lunch",
                                      "thanks", "project", "update", "review", "draft", "customer", "call", "notes",
                                      "schedule", "budget", "quarter", "team", "follow", "up", "with", "design"};
    QStringList out;
    // 25 to 44 words, as the remainder runs from 0 to 19. It is never zero, which is why the first
    // character can be changed below without asking whether the string is empty.
    const int n = 25 + int(rng() % 20);
    for (int i = 0; i < n; ++i) out << words[int(rng() % words.size())];
    QString s = out.join(' ');
    s[0] = s[0].toUpper();
    return s + '.';
}

// The members build on one another in this order: the sealing takes the keychain, the store takes
// the directory and the sealing. The fixed seed gives the same sentences in each run, so the sizes
// stay comparable; the record ids are random all the same.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<platform::InMemoryKeychainBackend> keychain = std::make_shared<platform::InMemoryKeychainBackend>();
    std::shared_ptr<DeviceHistorySealing> sealing =
        std::make_shared<DeviceHistorySealing>(SecureStore(keychain, SharedIdentifiers::application()));
    std::shared_ptr<HistoryStore> store = std::make_shared<HistoryStore>(dir.filePath("history.sealed"), sealing);
    std::mt19937 rng{42};

    Fixture() {
        std::vector<HistoryRecord> records;
        records.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) records.push_back(next(i));
        // A failed write throws out of fixture(), so no benchmark goes on to measure an empty or
        // partial history.
        if (!store->write(records)) throw std::runtime_error("could not write the history");
    }
    // The index decides everything but the id and the text. For i = 77 the app is apps[2],
    // "Slack", the kind is optimised as 77 divides by 7, and the optional language is "fr" as 77
    // divides by 11. For i = 78 it is "Browser", a dictation, with no such language.
    HistoryRecord next(int i) {
        static const QString apps[] = {"Mail", "Notes", "Slack", "Browser", "Editor"};
        return HistoryRecord(QUuid::createUuid(), "user-1", 700000000.0 + i * 37.25, apps[i % 5], sentence(rng),
                             i % 7 == 0 ? HistoryRecord::Kind::optimised : HistoryRecord::Kind::dictation,
                             i % 11 == 0 ? std::optional(LanguageTag("fr")) : std::nullopt, std::nullopt, LanguageTag("en"));
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their loops, so writing
// the 10,000 records is not timed. What one benchmark changes in the store, the next one finds.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// A store that has not read the file yet (the first read of a session).
void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Constructed inside the loop, so that no decoded records carry over from the iteration
        // before; its destruction is timed too.
        HistoryStore fresh(f.store->fileURL(), f.sealing);
        benchmark::DoNotOptimize(fresh.records());
    }
    state.counters["bytes"] = double(QFileInfo(f.store->fileURL()).size());
}

// Later reads by the same store: the file is still read and opened, the decoding is reused.
void BM_OpenAgain(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.store->records());
}

void BM_Append(benchmark::State& state) {
    Fixture& f = fixture();
    // The library may call this function several times while it looks for an iteration count, and
    // the index then starts here again. The records still differ, because next() gives each a new
    // id.
    int i = kRecords;
    for (auto _ : state)
        if (!f.store->save(f.next(i++))) state.SkipWithError("save failed");
}

// The floor: the same bytes read and AES-GCM-opened into buffers that are reused, nothing else.
void BM_Floor_ReadAndDecrypt(benchmark::State& state) {
    Fixture& f = fixture();
    // The key must be in the keychain by now. It is, since fixture() has already sealed a whole
    // history through the sealing built on this same keychain.
    const QByteArray key = *f.keychain->item(QStringLiteral("orvelle.state.keychain.history.key"));
    QByteArray bytes, plain;
    for (auto _ : state) {
        if (!platform::readWholeFile(f.store->fileURL(), bytes)) state.SkipWithError("read failed");
        // The first five bytes of the file are not part of what the cipher gets. This is a view,
        // not a copy, and it is taken anew after each read because reading can move the buffer.
        const QByteArrayView combined = QByteArrayView(bytes).sliced(5);
        // The plain text is shorter than the sealed one by the nonce and the tag: with GCM's usual
        // 12 and 16 bytes, 1000 sealed bytes give 972. The size must be right before the call
        // below, which writes straight into the buffer.
        platform::resizeBuffer(plain, combined.size() - platform::crypto::kGcmNonceSize - platform::crypto::kGcmTagSize);
        if (!platform::crypto::aesGcmOpenTo(key, combined, plain.data())) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(plain.data());
    }
}

void BM_Floor_EncryptAndWrite(benchmark::State& state) {
    Fixture& f = fixture();
    const QByteArray key = *f.keychain->item(QStringLiteral("orvelle.state.keychain.history.key"));
    // Unlike aesGcmOpenTo above, the sealing's own open() is given the whole file, the leading
    // five bytes included.
    const QByteArray plain = *f.sealing->open(*platform::readWholeFile(f.store->fileURL()));
    // A path of its own, so that the shared history is not overwritten with this output.
    const QString path = f.dir.filePath("floor.sealed");
    // Room for nonce, cipher text and tag. It is left uninitialised because sealing fills it, and
    // allocated once so that the loop times no allocation of it.
    QByteArray sealed(plain.size() + platform::crypto::kGcmNonceSize + platform::crypto::kGcmTagSize, Qt::Uninitialized);
    for (auto _ : state) {
        if (!platform::crypto::aesGcmSealTo(key, plain, sealed.data())) state.SkipWithError("seal failed");
        benchmark::DoNotOptimize(platform::writeFileAtomically(path, sealed));
    }
}

// The parts of an append that are not cipher or disk.
void BM_Part_Encode(benchmark::State& state) {
    Fixture& f = fixture();
    // Fetched ahead of the loop, which leaves just the encoding to be timed.
    const auto records = *f.store->recordsForWriting();
    for (auto _ : state) benchmark::DoNotOptimize(encodeHistory(records));
}

void BM_Part_Decode(benchmark::State& state) {
    Fixture& f = fixture();
    // Reading and decrypting happen once, here, so that the loop times the decoding alone.
    const QByteArray plain = *f.sealing->open(*platform::readWholeFile(f.store->fileURL()));
    for (auto _ : state) benchmark::DoNotOptimize(decodeHistory(plain));
}

void BM_Part_CopyList(benchmark::State& state) {
    Fixture& f = fixture();
    const auto records = *f.store->recordsForWriting();
    for (auto _ : state) {
        // The copy ends with the iteration, so the figure holds its destruction as well as its
        // making.
        auto copy = records;
        benchmark::DoNotOptimize(copy);
    }
}

// Typing in the search box: each keystroke filters, sorts and groups the whole loaded list.
void BM_Search(benchmark::State& state) {
    Fixture& f = fixture();
    HistoryListModel model(f.store);
    model.load();
    // Taken in turn and then from the start: n = 7 gives "m" again. No query equals the one before
    // it, so the search text changes at each step.
    const QString queries[] = {"m", "me", "mee", "meet", "meeting", "Budget", "review draft"};
    size_t n = 0;
    for (auto _ : state) {
        model.setSearch(queries[n++ % std::size(queries)]);
        benchmark::DoNotOptimize(model.sections());
    }
}

// The first search after a load also folds every response once.
void BM_SearchFirstAfterLoad(benchmark::State& state) {
    Fixture& f = fixture();
    auto records = *f.store->records();
    for (auto _ : state) {
        state.PauseTiming();
        // A new model each time, since one that has been searched before would no longer show the
        // cost of a first search. Loading and setting the text are paused; the first call of
        // sections() is timed, together with the model's destruction at the end of the iteration.
        HistoryListModel model(f.store);
        model.load();
        model.setSearch("meeting");
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.sections());
    }
}

}  // namespace

// By default the library runs these in the order they are registered. BM_Append thus comes before
// the floors, the parts and the searches, which work on the history as it left it.
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ReadAndDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_EncryptAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_CopyList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstAfterLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The history is written in here, at the first fixture() call. A run that just lists the
    // benchmarks does not build it.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

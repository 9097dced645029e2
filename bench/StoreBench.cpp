// Times the session log's write-back and load on a real store file with durable commits.
#include "platform/Registry.h"
#include "session/ExitSequence.h"
#include "session/SharedState.h"
#include "store/SessionLogStore.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdlib.h>

using namespace horavex;

namespace {

// Each benchmark gets a fresh folder under the temporary directory, with the registry file inside
// it. mkdtemp fills in the XXXXXX of the pattern in place, which is why it gets the string's
// writable buffer. The destructor resets the registry before removing the folder, so the store is
// closed before its file is deleted.
struct BenchStore {
    std::string folder;
    std::unique_ptr<platform::Registry> registry;

    BenchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "horavex-bench-XXXXXX");
        folder = mkdtemp(pattern.data());
        registry = std::make_unique<platform::Registry>(folder + "/registry.db");
    }
    ~BenchStore() {
        registry.reset();
        std::filesystem::remove_all(folder);
    }
};

// 999 entries one day apart, newest first from the startup time, each lasting 0.25 day. The flag
// is set on i = 3, 10, 17 and so on. MaxLogSize is set to the same 999 as the entry count.
session::SharedState fullState() {
    session::SharedState state;
    state.settings.MaxLogSize = 999;
    state.StartupTime = 46000.5;
    for (int i = 0; i < 999; ++i) {
        core::Log entry{46000.5 - i, 46000.5 - i + 0.25, i % 7 == 3, "user" + std::to_string(i)};
        state.SessionLog.push_back(entry);
    }
    return state;
}

// Every iteration writes the same 999 entries into the one store file, which lives for the whole
// benchmark.
void WriteBack999(benchmark::State& bench) {
    BenchStore store;
    store::SessionLogStore logStore(*store.registry);
    session::SharedState state = fullState();
    for (auto _ : bench) {
        logStore.WriteBackSessionLog(state.SessionLog, state.StartupTime, false, 46000.75);
    }
}
BENCHMARK(WriteBack999)->Unit(benchmark::kMillisecond);

void Load999(benchmark::State& bench) {
    BenchStore store;
    store::SessionLogStore logStore(*store.registry);
    session::SharedState state = fullState();
    // One write-back before the loop fills the store, so each iteration has 999 stored entries to
    // read.
    logStore.WriteBackSessionLog(state.SessionLog, state.StartupTime, false, 46000.75);
    for (auto _ : bench) {
        // Same boot each time: reads all 999 slots, writes nothing.
        session::LoadSessionLog(state, logStore, "user0", {});
        benchmark::DoNotOptimize(state.SessionLog.data());
    }
}
BENCHMARK(Load999)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

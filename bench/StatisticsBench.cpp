// Times the statistics over a full log of 999 sessions: the full computation of an opening and
// the partial one the refresh runs every second while the window is open.
#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Statistics.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace horavex;

namespace {

// The running session first, then 998 ended ones with varied lengths and times of day, some
// crashed, some without a logout.
core::SessionLog FullLog() {
    const core::TDateTime today = core::EncodeDate(2002, 9, 6);
    core::SessionLog log{{today + 9.0 / 24, 0, false, "me"}};
    for (int i = 1; i < 999; ++i) {
        const core::TDateTime login = today - i + (6 + i % 5) / 24.0 + (i % 60) / 1440.0;
        const core::TDateTime logout =
            i % 37 == 0 ? 0 : login + (1 + i % 11) / 24.0 + i % 7 / 86400.0;
        log.push_back({login, logout, i % 13 == 0, "user" + std::to_string(i)});
    }
    return log;
}

void Compute(benchmark::State& bench, bool partial) {
    const core::SessionLog log = FullLog();
    const core::LocaleInfo locale = core::LocaleInfo::English();
    const core::TDateTime now = core::EncodeDate(2002, 9, 6) + 0.5;
    core::StatisticsMemory memory;
    for (auto _ : bench) {
        core::StatisticsResult result = core::ComputeStatistics(
            log, 1, {0, 3, 0, 1}, partial, core::IncludeBox::Checked, memory, now, locale);
        benchmark::DoNotOptimize(result);
    }
}

void FullComputation999(benchmark::State& bench) {
    Compute(bench, false);
}

void PartialComputation999(benchmark::State& bench) {
    Compute(bench, true);
}

} // namespace

BENCHMARK(FullComputation999)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartialComputation999)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

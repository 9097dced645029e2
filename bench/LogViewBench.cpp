// Times what one header press costs with a full log of 999 sessions: the sort alone, and the
// press as the main window handles it (sort, find the running session, refill the grid).
// Runs on the offscreen platform unless another one is chosen.
#include "core/LogOrder.h"
#include "core/SystemServices.h"
#include "session/SharedState.h"
#include "ui/main/LogPanel.h"
#include "ui/main/THVMainForm.h"
#include "ui/main/TLogGrid.h"

#include <QApplication>
#include <QHeaderView>

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

using namespace horavex;

namespace {

class StillClock : public core::Clock {
public:
    core::TDateTime now() const override { return 37505.4; }
    std::uint64_t uptimeMs() const override { return 3'600'000; }
};

// A system the bench never needs: no dump is written and the priority stays.
class QuietSystem : public core::SystemServices {
public:
    std::string userName() const override { return "user"; }
    std::string programPath() const override { return "/usr/bin/horavex"; }
    bool canCreateWorkingFile(const std::string&) const override { return true; }
    std::string writeDump(const std::string&) const override { return {}; }
    void setIdlePriority(bool) const override {}
    bool trayAvailable() const override { return true; }
};

// 999 sessions over three years at random times of day, some without a known end, some
// crashed; the running session among them.
core::SessionLog fullLog() {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> dayPart(0, 1);
    core::SessionLog log;
    for (int i = 0; i < 999; ++i) {
        const double login = 37500.0 - i + std::floor(dayPart(random) * 1440) / 1440;
        const double logout = i % 17 == 5 ? 0 : login + dayPart(random) / 2;
        log.push_back({login, logout, i % 23 == 7, "user"});
    }
    core::SortSessionLog(log, core::CompareLoginNewestFirst);
    return log;
}

void SortOnly(benchmark::State& state) {
    const core::SessionLog start = fullLog();
    core::SessionLog log = start;
    bool longest = true;
    for (auto _ : state) {
        core::SortSessionLog(log, longest ? core::CompareDurationLongestFirst
                                          : core::CompareDurationShortestFirst);
        longest = !longest;
        benchmark::DoNotOptimize(log.data());
    }
}
BENCHMARK(SortOnly)->Unit(benchmark::kMicrosecond);

// One press on a header of the shown grid, alternating the two orders of that column.
void HeaderPress(benchmark::State& state) {
    {
        StillClock clock;
        QuietSystem system;
        session::SharedState shared;
        shared.SessionLog = fullLog();
        shared.StartupTime = shared.SessionLog[0].Login;
        shared.CurrentSessionRow = 1;
        ui::THVMainForm form(shared, clock, core::LocaleInfo::English(), system,
                             [](const std::string&) {});
        form.setPriorityHandler([](bool) {});
        form.FillLogGrid();
        form.unfold();
        form.show();
        QApplication::processEvents();
        const QHeaderView* header = form.Grid_Log()->horizontalHeader();
        const int col = static_cast<int>(state.range(0));
        const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
        for (auto _ : state) {
            form.logPanel()->Grid_LogMouseDown(Qt::LeftButton, x, 8);
            // The repaint the press leads to.
            form.Grid_Log()->viewport()->repaint();
        }
        state.counters["mode"] = form.logPanel()->LogSortMode;
    }
}
BENCHMARK(HeaderPress)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Runs the list, stats and import commands over the session log. List and stats go through
 * ReadReportLog, which asks the machine's log service when no --db path is given and it answers,
 * and otherwise opens the store read-only. Rows come from BuildSessionRows, using a startup time
 * computed from the clock's now and uptime, and the session table code formats them. Import reads
 * every boot source first, then takes the instance lock unless this is a dry run. It plans and
 * writes inside one registry read or transaction, then prints the added rows, the source notes,
 * the unplaced boots and a summary. Any exception becomes a "horavex: " line on err and
 * ReportFailed.
 */
#include "ReportCommands.h"

#include "BootSources.h"
#include "HistoryImport.h"
#include "StatisticsReport.h"
#include "core/StartupTime.h"
#include "platform/BootId.h"
#include "platform/BootRecords.h"
#include "platform/InstanceLock.h"
#include "platform/LocalTime.h"
#include "platform/Registry.h"
#include "platform/SystemClock.h"
#include "platform/SystemLocale.h"
#include "store/LogValues.h"
#include "store/SettingsStore.h"

#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace horavex::report {

namespace {

// True only for an existing regular file, so a directory or a missing path is refused, not opened.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The store's path; its folder is made only for a command that writes.
std::string StorePath(const ReportOptions& options, bool writing = false) {
    // A --db path is used exactly as given; `writing` only affects the default path.
    return options.dbPath.empty() ? platform::Registry::defaultPath(writing) : options.dbPath;
}

// The store for reading. A missing file is not created: there is nothing to report.
std::unique_ptr<platform::Registry> OpenForReading(const ReportOptions& options) {
    const std::string path = StorePath(options);
    // Checked before opening, so a read-only command never leaves an empty store behind.
    if (!IsFile(path)) {
        throw platform::RegistryError(path + ": no Horavex store here (Horavex has not run yet, "
                                             "or --db names another file)");
    }
    return std::make_unique<platform::Registry>(path, platform::Registry::Mode::ReadOnly);
}

// The settings keep their default values when nothing reads them, as in ReadServiceLog without a
// user store.
struct LogRead {
    std::vector<SessionRow> rows;
    store::Settings settings;
};

std::vector<SessionRow> RowsOf(const std::vector<store::StoredSession>& sessions,
                               const ReportEnvironment& env) {
    const core::TDateTime now = env.clock->now();
    // The startup time is what BuildSessionRows matches against a session's login when the boot id
    // cannot identify the running session.
    const core::TDateTime startup = core::ComputeStartupTime(now, env.clock->uptimeMs());
    return BuildSessionRows(sessions, startup, env.currentBootId, now);
}

// Gives each row the logins of its slot.
void AttachLogins(std::vector<SessionRow>& rows,
                  std::map<int, std::vector<store::BootLogin>> bySlot) {
    for (SessionRow& row : rows) {
        const auto found = bySlot.find(row.slot);
        if (found != bySlot.end()) {
            row.logins = std::move(found->second);
        }
    }
}

LogRead ReadLog(const platform::Registry& registry, const ReportEnvironment& env, bool withLogins) {
    LogRead read;
    // Settings come first because MaxLogSize bounds how many sessions ReadStoredSessions takes.
    registry.reading([&] {
        read.settings = store::ReadSettings(registry);
        // The log key is read once, for the sessions and their logins.
        const store::LogValues values(registry);
        const auto sessions = store::ReadStoredSessions(values, read.settings.MaxLogSize);
        read.rows = RowsOf(sessions, env);
        if (withLogins) {
            AttachLogins(read.rows, store::ReadStoredLogins(values, sessions));
        }
    });
    return read;
}

// The machine's log as its service gives it; the settings that are the user's own (how the
// statistics count the running session) from the user's store when there is one.
LogRead ReadServiceLog(const std::vector<platform::ServiceSession>& served,
                       const ReportEnvironment& env, bool withLogins, bool withUserSettings) {
    LogRead read;
    if (withUserSettings) {
        // defaultPath(false) does not create the folder. When no such file exists, the settings
        // stay at their defaults.
        const std::string own = platform::Registry::defaultPath(false);
        if (IsFile(own)) {
            const platform::Registry registry(own, platform::Registry::Mode::ReadOnly);
            read.settings = store::ReadSettings(registry);
        }
    }
    std::vector<store::StoredSession> sessions;
    for (const platform::ServiceSession& one : served) {
        store::StoredSession session;
        session.slot = one.slot;
        session.entry.Login = one.login;
        session.entry.Logout = one.end;
        session.entry.Crash = one.crash;
        session.entry.UserName = one.user;
        session.bootId = one.bootId;
        if (one.loginUtcUs) {
            // The service gives microseconds and SlotUtc holds seconds. The division truncates, so
            // 1'700'000'000'500'000 us becomes 1'700'000'000 s.
            session.utc.login = *one.loginUtcUs / 1'000'000;
        }
        if (one.endUtcUs) {
            session.utc.logout = *one.endUtcUs / 1'000'000;
        }
        sessions.push_back(std::move(session));
    }
    read.rows = RowsOf(sessions, env);
    if (withLogins) {
        std::map<int, std::vector<store::BootLogin>> bySlot;
        for (const platform::ServiceSession& one : served) {
            // operator[] makes an entry even for a boot with no logins, giving its row an empty
            // list.
            auto& into = bySlot[one.slot];
            for (const platform::ServiceLogin& login : one.logins) {
                into.push_back({login.sessionId, login.uid, login.user, login.fromUs, login.toUs,
                                login.tty, login.seat, login.remoteHost});
            }
        }
        AttachLogins(read.rows, std::move(bySlot));
    }
    return read;
}

// The log from the service when it runs and no store is named, else from the store.
LogRead ReadReportLog(const ReportOptions& options, const ReportEnvironment& env, bool withLogins,
                      bool withUserSettings) {
    // The service is asked only without --db. If the call returns nothing (the service is not
    // running), the store is read instead.
    if (options.dbPath.empty() && env.machineLog) {
        // GetLog gives each boot's logins with it: one call, whatever the size of the log.
        if (const auto served = env.machineLog(withLogins)) {
            return ReadServiceLog(*served, env, withLogins, withUserSettings);
        }
    }
    const auto registry = OpenForReading(options);
    return ReadLog(*registry, env, withLogins);
}

void Write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing makes a write failure show in the stream state that Written checks.
    out.flush();
}

int Failed(std::ostream& err, const std::string& message) {
    err << "horavex: " << message << '\n';
    return ReportFailed;
}

int Written(std::ostream& out, std::ostream& err) {
    return out ? ReportOk : Failed(err, "cannot write the output");
}

// Reads every source before anything is written; the first that fails ends the import.
BootSources ReadSources(const ReportOptions& options, std::int64_t nowUs) {
    return ReadBootSources({options.journalDir, options.wtmpdbFile, options.wtmpFile}, nowUs);
}

// "1970-01-01 00:00:05 UTC".
std::string UtcText(std::int64_t us) {
    // This is floor division for instants before 1970. For example, -1 us gives -1 / 1'000'000 = 0
    // with a negative remainder, so the seconds become -1. If gmtime_r fails, the text stays "?".
    const std::time_t seconds = static_cast<std::time_t>(us / 1'000'000 - (us % 1'000'000 < 0));
    std::tm parts{};
    char text[64] = "?";
    if (::gmtime_r(&seconds, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    }
    return text;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // Names are joined as "a and b and c"; an empty list gives an empty string.
        text += (text.empty() ? "" : " and ") + name;
    }
    return text;
}

std::string Summary(const ImportPlan& plan, bool dryRun, const std::string& from) {
    const std::size_t n = plan.added.size();
    // For example, a dry run adding one session reads "Would add 1 session from ...".
    std::string text = std::string(dryRun ? "Would add " : "Added ") + std::to_string(n) +
                       (n == 1 ? " session" : " sessions") + " from " + from;
    std::string notes;
    // Only nonzero counts are noted, separated by "; ". When every count is zero, no parentheses
    // are added.
    auto note = [&](std::size_t count, const char* what) {
        if (count > 0) {
            notes += (notes.empty() ? "" : "; ") + std::to_string(count) + " " + what;
        }
    };
    note(plan.alreadyInLog, "already in the log");
    note(plan.sameBoot, "given twice");
    note(plan.merged, "merged with an earlier boot of the same minute (one session a minute)");
    note(plan.runningBoot, "running now");
    note(plan.unplaced.size(), "left out: no start after 1990");
    note(plan.noRoom, "left out: the log is full (MaxLogSize)");
    if (!notes.empty()) {
        text += " (" + notes + ")";
    }
    return text + ".\n";
}

} // namespace

ReportEnvironment SystemEnvironment() {
    // The clock is static so the pointer stored in env stays valid after this returns.
    static const platform::SystemClock clock;
    ReportEnvironment env;
    env.clock = &clock;
    env.locale = platform::ReadSystemLocale();
    env.currentBootId = platform::ReadBootId();
    env.machineLog = [](bool withLogins) { return platform::ReadMachineLog(withLogins); };
    return env;
}

bool ParseReportFormat(const std::string& name, ReportFormat& format) {
    if (name == "text") {
        format = ReportFormat::Text;
    } else if (name == "csv") {
        format = ReportFormat::Csv;
    } else if (name == "json") {
        format = ReportFormat::Json;
    } else {
        return false;
    }
    return true;
}

int RunList(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
            std::ostream& err) {
    try {
        // JSON always carries each boot's logins, text carries them only with --logins, and CSV
        // never does.
        const bool withLogins = options.format == ReportFormat::Json ||
                                (options.format == ReportFormat::Text && options.logins);
        const LogRead read = ReadReportLog(options, env, withLogins, false);
        Write(out, FormatSessionRows(read.rows, options.format, env.locale, options.logins));
    } catch (const std::exception& error) {
        return Failed(err, error.what());
    }
    return Written(out, err);
}

int RunStats(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
             std::ostream& err) {
    try {
        // User settings are read so that CountCurrentSessionInStatz comes from the user's store
        // even for the machine's log.
        const LogRead read = ReadReportLog(options, env, false, true);
        const StatisticsInput input = StatisticsInputOf(read.rows, env.clock->uptimeMs(),
                                                        read.settings.CountCurrentSessionInStatz);
        const core::StatisticsResult result = core::ComputeStatistics(
            input.log, input.currentSessionRow, input.running, false, input.countNow, {},
            env.clock->now(), env.locale, input.realSeconds);
        Write(out, FormatStatistics(result, input, options.format));
    } catch (const std::exception& error) {
        return Failed(err, error.what());
    }
    return Written(out, err);
}

int RunImport(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
              std::ostream& err) {
    // Sources are read before any lock or store is touched, so a source failure leaves everything
    // unchanged.
    BootSources sources;
    try {
        const auto now = platform::ResolveLocalDateTime(env.clock->now());
        // Local milliseconds are scaled to microseconds. When now cannot be resolved, 0 is passed.
        sources = ReadSources(options, now ? now->unixMs * 1000 : 0);
    } catch (const std::exception& error) {
        return Failed(err, std::string(error.what()) + "; nothing imported");
    }

    std::unique_ptr<platform::InstanceLock> lock;
    try {
        // A dry run passes writing=false, so it does not create the store's folder.
        const std::string path = StorePath(options, !options.dryRun);
        if (!options.dryRun) {
            // The lock lives until RunImport returns, covering the transaction and the output.
            lock = std::make_unique<platform::InstanceLock>(path);
            // This case is told apart from other lock failures so the message names the running
            // program.
            if (lock->state() == platform::InstanceLock::State::HeldByAnother) {
                return Failed(err, "Horavex is running on " + path +
                                       "; it rewrites the log when it ends, so end it first; "
                                       "nothing imported");
            }
            if (!lock->acquired()) {
                return Failed(err, lock->error() + "; nothing imported");
            }
        }
        // A dry run only reads, and creates no store: without one, every boot would be new.
        std::unique_ptr<platform::Registry> registry;
        if (!options.dryRun) {
            // Opening in the default mode may create the store, which a real import is allowed to
            // do.
            registry = std::make_unique<platform::Registry>(path);
        } else if (IsFile(path)) {
            registry =
                std::make_unique<platform::Registry>(path, platform::Registry::Mode::ReadOnly);
        }
        const core::TDateTime startup =
            core::ComputeStartupTime(env.clock->now(), env.clock->uptimeMs());
        ImportPlan plan;
        std::vector<int> slots;
        // Settings and existing sessions are read inside the same read or transaction that writes,
        // so the plan matches the log it rewrites. Without a registry, the default MaxLogSize
        // applies and no session exists.
        auto planAndWrite = [&] {
            const store::Settings settings =
                registry ? store::ReadSettings(*registry) : store::Settings{};
            const auto existing = registry
                                      ? store::ReadStoredSessions(*registry, settings.MaxLogSize)
                                      : std::vector<store::StoredSession>{};
            plan = PlanImport(sources.boots, existing, settings.MaxLogSize, startup,
                              env.currentBootId);
            if (options.dryRun) {
                // A dry run only computes the slots WriteImportedLog would assign.
                slots = SlotsAfterImport(existing, plan.added);
            } else if (!plan.added.empty()) {
                slots = WriteImportedLog(*registry, existing, plan.added);
            }
        };
        if (!registry) {
            planAndWrite();
        } else if (options.dryRun) {
            registry->reading(planAndWrite);
        } else {
            registry->transaction(planAndWrite);
        }
        if (!plan.added.empty()) {
            std::vector<SessionRow> rows;
            for (std::size_t i = 0; i < plan.added.size(); ++i) {
                // A session without a computed slot gets -1, which the table shows as an empty
                // slot column.
                rows.push_back(RowOfEntry(plan.added[i].entry, i < slots.size() ? slots[i] : -1,
                                          UtcOf(plan.added[i])));
            }
            // Rows are printed only after planAndWrite finished. An exception from it skips all
            // output and reports "nothing imported".
            Write(out, FormatSessionRows(rows, ReportFormat::Text, env.locale));
        }
        for (const std::string& note : sources.notes) {
            err << "horavex: " << note << '\n';
        }
        // Each unplaced boot is named on err with its UTC start, and its boot id when it has one.
        for (const platform::BootRecord& boot : plan.unplaced) {
            err << "horavex: the boot " << (boot.bootId.empty() ? "" : boot.bootId + " ")
                << "that starts at " << UtcText(boot.startUs)
                << " cannot be placed after 1990 (its clock was never set); left out\n";
        }
        // The summary comes last, after the notes on err.
        Write(out, Summary(plan, options.dryRun, Joined(sources.names)));
    } catch (const std::exception& error) {
        return Failed(err, std::string(error.what()) + "; nothing imported");
    }
    return Written(out, err);
}

} // namespace horavex::report

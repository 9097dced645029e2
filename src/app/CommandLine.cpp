/*
 * Turns main()'s arguments into a CommandLine in two passes. The first pass matches each argument
 * against one option table: the visible options, then Qt's hidden ones. Each match is recorded as
 * a (canonical name, value) pair. The second pass checks those pairs in a fixed order: help,
 * version, at most one command, the report settings, report-only options outside a report, record,
 * and finally a plain run that keeps Qt's platform and display. Any error replaces the partly
 * filled result with usage text, and the help text is built from the same table.
 */
#include "CommandLine.h"

#include "HoravexVersion.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace horavex::app {

namespace {

// Options the Qt application object of the windows handles itself (QGuiApplication,
// QApplication and the xcb platform): accepted here, hidden from the help, passed on.
const char* const QtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display",    "name",
    "title",       "geometry",           "style",         "stylesheet",
};
// These Qt options are switches and take no value.
const char* const QtFlagOptions[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// A name is matched exactly against the word after the dashes. The last name is the canonical key
// that isSet and valueOf look up, so "-h" is recorded as "help".
struct Option {
    std::vector<std::string> names; // the short name first when there is one
    std::string valueName;          // empty: a switch
    std::string description;
    bool hidden = false;
};

// Keeps only the part after the last '/', so "/usr/bin/horavex" gives "horavex". With no slash,
// npos + 1 wraps to 0 and the whole string is kept. A missing or empty argv[0] falls back to
// "horavex".
std::string programName(int argc, const char* const* argv) {
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    name = name.substr(name.find_last_of('/') + 1);
    return name.empty() ? "horavex" : name;
}

// The order here is the order of the help text. Qt's options come last, hidden and without a
// description.
std::vector<Option> Options() {
    std::vector<Option> options = {
        {{"h", "help"}, "", "Show this text and exit."},
        {{"v", "version"}, "", "Show the version and exit."},
        {{"list"},
         "",
         "Print the session log, newest first, and exit. Reads only: the machine's log from its "
         "service (horavexd) when it runs, else your own store."},
        {{"stats"},
         "",
         "Print the statistics of the session log and exit. Reads only, as --list does."},
        {{"import-history"},
         "",
         "Add the past boots the log lacks, from the systemd journal (or wtmpdb, or wtmp when "
         "there is no persistent journal), and exit."},
        {{"record"},
         "",
         "Keep the session's record without windows and without a display, until the session "
         "ends (for a machine without a desktop, or to record from boot)."},
        {{"format"}, "format", "Output of --list and --stats: text (the default), csv or json."},
        {{"logins"},
         "",
         "With --list in text: a line under each session for each person's login in it (the "
         "JSON always has them, as \"logins\")."},
        {{"db"},
         "path",
         "The store to read or change instead of the machine's log service or "
         "$XDG_DATA_HOME/horavex/registry.db."},
        {{"dry-run"}, "", "With --import-history: print what would be added, change nothing."},
        {{"journal-dir"}, "dir", "With --import-history: read the journal files in this folder."},
        {{"wtmp"}, "file", "With --import-history: read this wtmp file."},
        {{"wtmpdb"}, "file", "With --import-history: read this wtmpdb database (wtmp.db)."},
    };
    // Each of these takes a value, given as "-platform xcb" or "-platform=xcb".
    for (const char* name : QtValueOptions) {
        options.push_back({{name}, "value", "", true});
    }
    for (const char* name : QtFlagOptions) {
        options.push_back({{name}, "", "", true});
    }
    return options;
}

// Wraps `text` to `width` columns, each line after the first indented by `indent`.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = indent;
    std::size_t start = 0;
    // Words are split at single spaces, so two spaces in a row give an empty word.
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // A line breaks only after it already holds a word, so a word longer than the line still
        // goes on an empty line and overflows. With indent 24 and width 79, a 10-letter word at
        // column 75 would end at 86 and moves to a new line at column 24.
        if (column > indent && column + 1 + word.size() > width) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

// Builds the help from the visible options only. Single-letter names get one dash, longer ones get
// two, and a value name is added in angle brackets. Each left part is padded so every description
// starts at column 24.
std::string HelpText(const std::string& name, const std::vector<Option>& options) {
    std::string text =
        "Usage: " + name + " [options]\n" +
        "Keeps a log of this machine's sessions: when each began, who logged in, "
        "and when it ended.\nRuns in the system tray; the log and the settings are "
        "kept in $XDG_DATA_HOME/horavex/registry.db.\nWhere the machine's log service (horavexd) "
        "runs, --list and --stats read the machine's log from it.\n\nOptions:\n";
    constexpr std::size_t Column = 24;
    for (const Option& option : options) {
        if (option.hidden) {
            continue;
        }
        std::string left = "  ";
        for (std::size_t i = 0; i < option.names.size(); ++i) {
            left += (i > 0 ? ", " : "") + std::string(option.names[i].size() == 1 ? "-" : "--") +
                    option.names[i];
        }
        if (!option.valueName.empty()) {
            left += " <" + option.valueName + ">";
        }
        // The description moves to the next line when fewer than two spaces would separate it from
        // the left part. "  --journal-dir <dir>" is 21 characters, so 21 + 2 ≤ 24 and it is padded
        // with 3 spaces.
        if (left.size() + 2 > Column) {
            text += left + '\n' + std::string(Column, ' ');
        } else {
            text += left + std::string(Column - left.size(), ' ');
        }
        text += Wrapped(option.description, Column, 79) + '\n';
    }
    return text;
}

} // namespace

std::string VersionText() {
    return std::string("Horavex ") + Version;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    const std::string name = programName(argc, argv);
    const std::vector<Option> options = Options();
    CommandLine result;
    // The result is replaced before the error is set, so no field filled earlier remains. A copy
    // is returned.
    auto usageError = [&](const std::string& what) {
        result = CommandLine{};
        result.action = CommandLine::Action::Error;
        result.text = name + ": " + what + "\nTry '" + name + " --help'.\n";
        return result;
    };

    // Options are words after one or two dashes; a value follows as the next argument or after
    // '='. Qt's are single-dash words (-platform xcb); -h and -v stay what they are.
    std::vector<std::pair<std::string, std::string>> given; // canonical name, value
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // No positional arguments are accepted: a word without a dash, a lone "-" and "--" are all
        // errors.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
            return usageError("unexpected argument '" + argument + "'");
        }
        // One dash or two both work for any option, so "-list" and "--help" are accepted alongside
        // Qt's single-dash form.
        const std::string word = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = word.find('=');
        // The key is the part before '='. For example, "--format=csv" gives the key "format" and
        // the value "csv".
        const std::string key = word.substr(0, equals);
        const auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) {
            return std::find(o.names.begin(), o.names.end(), key) != o.names.end();
        });
        if (option == options.end() || key.empty()) {
            return usageError("Unknown option '" + key + "'.");
        }
        std::string value;
        // A switch given "=value" is an error, and the message shows the argument only up to the
        // '='.
        if (option->valueName.empty()) {
            if (equals != std::string::npos) {
                return usageError("Unexpected value after '" +
                                  argument.substr(0, argument.find('=')) + "'.");
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return usageError("Missing value after '" + argument + "'.");
        }
        given.emplace_back(option->names.back(), value);
    }
    auto isSet = [&](const char* option) {
        return std::any_of(given.begin(), given.end(),
                           [&](const auto& one) { return one.first == option; });
    };
    // A later occurrence overrides an earlier one, so "--format csv --format json" gives "json".
    // The value is empty when the option is absent.
    auto valueOf = [&](const char* option) {
        std::string value;
        for (const auto& [key, text] : given) {
            if (key == option) {
                value = text;
            }
        }
        return value;
    };

    // Help and then version win over anything else that was given, though unknown options and bad
    // values have already failed in the loop.
    if (isSet("help")) {
        result.action = CommandLine::Action::Help;
        result.text = HelpText(name, options);
        return result;
    }
    if (isSet("version")) {
        result.action = CommandLine::Action::Version;
        result.text = VersionText() + "\n";
        return result;
    }
    // Each command counts once however often it is repeated, since isSet only asks whether it
    // appears.
    const int commands = static_cast<int>(isSet("list")) + static_cast<int>(isSet("stats")) +
                         static_cast<int>(isSet("import-history")) +
                         static_cast<int>(isSet("record"));
    if (commands > 1) {
        return usageError("--list, --stats, --import-history and --record go alone");
    }
    const char* const reportOnly[] = {"format",      "db",   "dry-run", "logins",
                                      "journal-dir", "wtmp", "wtmpdb"};
    // Only --list, --stats and --import-history lead here; --record falls through to the checks
    // below.
    if (commands == 1 && !isSet("record")) {
        result.action = CommandLine::Action::Report;
        result.report = isSet("list")    ? CommandLine::Report::List
                        : isSet("stats") ? CommandLine::Report::Stats
                                         : CommandLine::Report::ImportHistory;
        report::ReportOptions& reportOptions = result.reportOptions;
        // Without --format, the default format already in reportOptions stays.
        if (isSet("format") &&
            !report::ParseReportFormat(valueOf("format"), reportOptions.format)) {
            return usageError("unknown format '" + valueOf("format") + "' (text, csv or json)");
        }
        // --logins is the only setting tied to one command. The others are copied as given for the
        // report library to use.
        if (isSet("logins") && !isSet("list")) {
            return usageError("--logins goes with --list");
        }
        reportOptions.logins = isSet("logins");
        reportOptions.dbPath = valueOf("db");
        reportOptions.dryRun = isSet("dry-run");
        reportOptions.journalDir = valueOf("journal-dir");
        reportOptions.wtmpFile = valueOf("wtmp");
        reportOptions.wtmpdbFile = valueOf("wtmpdb");
        return result;
    }
    // Outside a report command, including with --record, any report setting makes the command line
    // an error.
    for (const char* option : reportOnly) {
        if (isSet(option)) {
            return usageError(std::string("--") + option +
                              " goes with --list, --stats or --import-history");
        }
    }
    if (isSet("record")) {
        result.action = CommandLine::Action::Record;
        return result;
    }
    // A plain run keeps only -platform and -display, empty when not given. Every other Qt option
    // is read again by the application object from argv.
    result.platform = valueOf("platform");
    result.display = valueOf("display");
    return result;
}

} // namespace horavex::app

#include "CommandLine.h"

#include "HoravexVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

namespace horavex::app {

namespace {

// Options the Qt application object handles itself (QGuiApplication, QApplication and the xcb
// platform): accepted here, hidden from the help.
const char* const QtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display",    "name",
    "title",       "geometry",           "style",         "stylesheet",
};
const char* const QtFlagOptions[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

QString programName(int argc, const char* const* argv) {
    QString name = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? QStringLiteral("horavex") : name;
}

} // namespace

std::string VersionText() {
    return std::string("Horavex ") + Version;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform xcb); -h and -v stay what they are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Keeps a log of this machine's sessions: when each began, who logged in, "
                       "and when it ended.\nRuns in the system tray; the log and the settings are "
                       "kept in $XDG_DATA_HOME/horavex/registry.db."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this text and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption list(
        QStringLiteral("list"),
        QStringLiteral("Print the session log, newest first, and exit. Reads only."));
    const QCommandLineOption stats(
        QStringLiteral("stats"),
        QStringLiteral("Print the statistics of the session log and exit. Reads only."));
    const QCommandLineOption importHistory(
        QStringLiteral("import-history"),
        QStringLiteral("Add the past boots the log lacks, from the systemd journal (or wtmpdb, "
                       "or wtmp when there is no persistent journal), and exit."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Output of --list and --stats: text (the "
                                                   "default), csv or json."),
                                    QStringLiteral("format"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("The store to read or change instead of "
                                               "$XDG_DATA_HOME/horavex/registry.db."),
                                QStringLiteral("path"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("With --import-history: print what would be added, change nothing."));
    const QCommandLineOption journalDir(
        QStringLiteral("journal-dir"),
        QStringLiteral("With --import-history: read the journal files in this folder."),
        QStringLiteral("dir"));
    const QCommandLineOption wtmp(QStringLiteral("wtmp"),
                                  QStringLiteral("With --import-history: read this wtmp file."),
                                  QStringLiteral("file"));
    const QCommandLineOption wtmpdb(
        QStringLiteral("wtmpdb"),
        QStringLiteral("With --import-history: read this wtmpdb database (wtmp.db)."),
        QStringLiteral("file"));
    for (const QCommandLineOption* option :
         {&list, &stats, &importHistory, &format, &db, &dryRun, &journalDir, &wtmp, &wtmpdb}) {
        parser.addOption(*option);
    }
    for (const char* name : QtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (arguments.isEmpty()) {
        arguments << QStringLiteral("horavex");
    }

    CommandLine result;
    const QString name = programName(argc, argv);
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Error;
        result.text = (name + QStringLiteral(": ") + parser.errorText() +
                       QStringLiteral("\nTry '") + name + QStringLiteral(" --help'.\n"))
                          .toStdString();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.text = (name + QStringLiteral(": unexpected argument '") +
                       parser.positionalArguments().constFirst() + QStringLiteral("'\nTry '") +
                       name + QStringLiteral(" --help'.\n"))
                          .toStdString();
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        QString text = parser.helpText();
        // The parser names the program after the application object, which does not exist yet.
        const qsizetype end = text.indexOf(QLatin1Char(' '), 7);
        if (text.startsWith(QStringLiteral("Usage: ")) && end > 0) {
            text.replace(7, end - 7, name);
        }
        result.text = text.toStdString();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.text = VersionText() + "\n";
        return result;
    }
    const auto usageError = [&](const QString& what) {
        result.action = CommandLine::Action::Error;
        result.text = (name + QStringLiteral(": ") + what + QStringLiteral("\nTry '") + name +
                       QStringLiteral(" --help'.\n"))
                          .toStdString();
        return result;
    };
    const int commands = static_cast<int>(parser.isSet(list)) +
                         static_cast<int>(parser.isSet(stats)) +
                         static_cast<int>(parser.isSet(importHistory));
    if (commands > 1) {
        return usageError(QStringLiteral("--list, --stats and --import-history go alone"));
    }
    if (commands == 1) {
        result.action = CommandLine::Action::Report;
        result.report = parser.isSet(list)    ? CommandLine::Report::List
                        : parser.isSet(stats) ? CommandLine::Report::Stats
                                              : CommandLine::Report::ImportHistory;
        report::ReportOptions& options = result.reportOptions;
        if (parser.isSet(format) &&
            !report::ParseReportFormat(parser.value(format).toStdString(), options.format)) {
            return usageError(QStringLiteral("unknown format '") + parser.value(format) +
                              QStringLiteral("' (text, csv or json)"));
        }
        options.dbPath = parser.value(db).toStdString();
        options.dryRun = parser.isSet(dryRun);
        options.journalDir = parser.value(journalDir).toStdString();
        options.wtmpFile = parser.value(wtmp).toStdString();
        options.wtmpdbFile = parser.value(wtmpdb).toStdString();
        return result;
    }
    for (const QCommandLineOption* option : {&format, &db, &dryRun, &journalDir, &wtmp, &wtmpdb}) {
        if (parser.isSet(*option)) {
            return usageError(QStringLiteral("--") + option->names().constFirst() +
                              QStringLiteral(" goes with --list, --stats or --import-history"));
        }
    }
    result.platform = parser.value(QStringLiteral("platform")).toStdString();
    result.display = parser.value(QStringLiteral("display")).toStdString();
    return result;
}

} // namespace horavex::app

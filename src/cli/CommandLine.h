#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Options every level of the command line accepts, before or after the subcommand.
struct GlobalOptions {
    QString storage;      // --storage DIR
    QString server;       // --server URL
    QString settingsDir;  // --settings DIR
};

// One level of the command line ("", "library", "library status", ...): its options, the global
// options, --help, and the text that --help prints.
class CommandParser {
public:
    CommandParser(const QString& commandPath, const QString& description);

    QCommandLineParser& Parser() { return parser_; }
    // Leaves everything after the first positional argument to the next level.
    void StopAtFirstPositional();

    // Parses `arguments` (the first is the program). Returns an exit status when the program must
    // end now (help printed: 0; error printed: ExitUsage), nothing when the command runs on.
    std::optional<int> Parse(const QStringList& arguments);
    // After Parse on a level that stops at its first positional argument: the subcommand's name
    // and its arguments (the program first). Without one, prints `missing` and gives ExitUsage.
    std::optional<int> TakeSubcommand(const QStringList& arguments, const QString& missing,
                                      QString& name, QStringList& rest) const;
    // The global options given here, over those of the levels before.
    void MergeGlobals(GlobalOptions& globals) const;
    QString HelpText() const;
    // Prints "<message>" and the hint to --help, returns ExitUsage.
    int UsageError(const QString& message) const;

private:
    QCommandLineParser parser_;
    QString commandPath_;
    QCommandLineOption storage_;
    QCommandLineOption server_;
    QCommandLineOption settings_;
    QCommandLineOption password_;
};

// A subcommand of a level that is nothing but a choice of subcommands.
struct Subcommand {
    const char* name;
    std::function<int(const QStringList& arguments, GlobalOptions globals)> run;
};

// Runs such a level ("library", "cameras", "config"): its own and the global options, --help,
// then the subcommand named next, which `listed` names for --help ("status, records or tick.").
int RunSubcommandLevel(const QString& commandPath, const QString& description,
                       const QString& listed, const QStringList& arguments, GlobalOptions globals,
                       const std::vector<Subcommand>& subcommands);

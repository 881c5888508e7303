/*
 * Builds each level of the command line on QCommandLineParser. Every CommandParser registers the
 * global options and a hidden --password. Parse handles parse errors, the refused password and
 * --help, and MergeGlobals copies this level's globals over those of earlier levels.
 * RunSubcommandLevel chains the levels: it stops parsing at the first positional argument, takes
 * it as the subcommand name, and hands the remaining arguments (with the program name put back in
 * front) and the merged globals to the matching Subcommand. Usage errors and help text name the
 * full command path.
 */
#include "cli/CommandLine.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"

namespace {

QString Program() { return QLatin1String(PROGRAM_NAME); }

}  // namespace

CommandParser::CommandParser(const QString& commandPath, const QString& description)
    : commandPath_(commandPath),
      storage_(QStringLiteral("storage"),
               QStringLiteral("Firmware library folder for this run (instead of the settings)."),
               QStringLiteral("DIR")),
      server_(QStringLiteral("server"),
              QStringLiteral("Firmware server URL for this run (instead of the settings)."),
              QStringLiteral("URL")),
      settings_(QStringLiteral("settings"),
                QStringLiteral("Folder that holds the settings files (Quorvane/...)."),
                QStringLiteral("DIR")),
      password_(QStringLiteral("password"), QString(), QStringLiteral("PASSWORD")) {
    parser_.setApplicationDescription(description);
    parser_.addHelpOption();
    parser_.addOption(storage_);
    parser_.addOption(server_);
    parser_.addOption(settings_);
    // Recognised only to refuse it with a reason: other users can read command lines.
    password_.setFlags(QCommandLineOption::HiddenFromHelp);
    parser_.addOption(password_);
}

void CommandParser::StopAtFirstPositional() {
    // Everything after the subcommand name stays positional, so the next level parses it itself,
    // including global options given after the name.
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

std::optional<int> CommandParser::Parse(const QStringList& arguments) {
    if (!parser_.parse(arguments)) return UsageError(parser_.errorText());
    // Checked before --help, so "--password X --help" is refused rather than printing help.
    if (parser_.isSet(password_))
        return UsageError(QStringLiteral(
            "passwords are not taken from the command line, where other users can read them; "
            "use --password-file FILE or the environment variable FWUP_PASSWORD"));
    if (parser_.isSet(QStringLiteral("help"))) {
        PrintOut(HelpText());
        return ExitOk;
    }
    return std::nullopt;
}

std::optional<int> CommandParser::TakeSubcommand(const QStringList& arguments,
                                                 const QString& missing, QString& name,
                                                 QStringList& rest) const {
    // Because parsing stopped at the first positional argument, this list holds the subcommand
    // name followed by all of its arguments.
    rest = parser_.positionalArguments();
    if (rest.isEmpty()) return UsageError(missing);
    name = rest.takeFirst();
    // The next level's Parse treats its first argument as the program, so arguments[0] is put back
    // in front; value(0) gives an empty string when `arguments` is empty.
    rest.prepend(arguments.value(0));
    return std::nullopt;
}

void CommandParser::MergeGlobals(GlobalOptions& globals) const {
    if (parser_.isSet(storage_)) globals.storage = parser_.value(storage_);
    if (parser_.isSet(server_)) globals.server = parser_.value(server_);
    if (parser_.isSet(settings_)) globals.settingsDir = parser_.value(settings_);
}

QString CommandParser::HelpText() const {
    QString text = parser_.helpText();
    // The parser names the program only; the usage line names the whole command.
    const QString usage = QStringLiteral("Usage: ");
    // The word after "Usage: ", up to the next space, is replaced: with commandPath "library
    // status" the line reads "Usage: firmware-upgrade-cli library status ...".
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(u' ', usage.size());
        const QString command =
            commandPath_.isEmpty() ? Program() : Program() + QLatin1Char(' ') + commandPath_;
        text.replace(usage.size(), end - usage.size(), command);
    }
    return text;
}

int CommandParser::UsageError(const QString& message) const {
    const QString command =
        commandPath_.isEmpty() ? Program() : Program() + QLatin1Char(' ') + commandPath_;
    PrintError(message);
    PrintErr(QStringLiteral("Try '%1 --help' for more information.\n").arg(command));
    return ExitUsage;
}

int RunSubcommandLevel(const QString& commandPath, const QString& description,
                       const QString& listed, const QStringList& arguments, GlobalOptions globals,
                       const std::vector<Subcommand>& subcommands) {
    CommandParser command(commandPath, description);
    command.StopAtFirstPositional();
    command.Parser().addPositionalArgument(QStringLiteral("command"), listed,
                                           QStringLiteral("COMMAND [OPTIONS]"));
    if (auto status = command.Parse(arguments)) return *status;
    // Globals are merged before the subcommand runs, so options given before its name reach it,
    // and its own level can still override them.
    command.MergeGlobals(globals);
    QString name;
    QStringList rest;
    if (auto status = command.TakeSubcommand(
            arguments, QStringLiteral("a %1 command is needed").arg(commandPath), name, rest))
        return *status;
    // Names are compared exactly and case-sensitively; the first matching entry wins.
    for (const Subcommand& subcommand : subcommands)
        if (name == QLatin1String(subcommand.name)) return subcommand.run(rest, globals);
    return command.UsageError(
        QStringLiteral("unknown %1 command \"%2\"").arg(commandPath, name));
}

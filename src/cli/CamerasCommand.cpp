/*
 * Implements the "cameras" command level and its one subcommand, "trust", which accepts the
 * certificate a camera offered in place of the pinned one. RunTrust checks its argument before it
 * reads any settings. It then opens the certificate store in the storage folder and reports the
 * new and the old value.
 */
#include <QDir>

#include "cli/CameraCommands.h"
#include "cli/CliSettings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "discovery/CameraCertificates.h"
#include "discovery/MacAddress.h"

namespace {

const QString CAMERAS_HELP = QStringLiteral(
    "What the tool keeps about cameras.\n\n"
    "Commands:\n"
    "  trust     Accept the new certificate of a camera that ended with \"Certificate changed\".\n\n"
    "'cameras COMMAND --help' tells more about a command.");

int RunTrust(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(
        QStringLiteral("cameras trust"),
        QStringLiteral("Accepts the certificate a camera presented instead of the one it had at "
                       "its first login (result \"Certificate changed\"), for example after the "
                       "camera was replaced or reset. Until then no credentials go to it."));
    command.Parser().addPositionalArgument(QStringLiteral("mac"),
                                           QStringLiteral("The camera's MAC address."),
                                           QStringLiteral("MAC"));
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList positional = command.Parser().positionalArguments();
    if (positional.size() != 1) return command.UsageError(QStringLiteral("name one camera"));
    // The MAC is normalized so the store is looked up under one spelling whatever form was typed;
    // an empty result means the text was not a MAC address.
    const QString mac = NormalizeMac(positional.first());
    if (mac.isEmpty())
        return command.UsageError(
            QStringLiteral("\"%1\" is not a MAC address (like 00:11:22:33:44:55)")
                .arg(positional.first()));
    CliSettings settings;
    int status = ExitOk;
    // On failure, the `status` set by PrepareSettings becomes the exit status.
    if (!PrepareSettings(command, globals, settings, status)) return status;

    CameraCertificates certificates(
        QDir(settings.storageFolder).filePath(QLatin1String(CameraCertificates::FILE_NAME)));
    // Both values are read before TrustOffered, so the report shows them as they stood before the
    // change.
    const QByteArray pinned = certificates.Pinned(mac);
    const QByteArray offered = certificates.Offered(mac);
    // False means the camera offered nothing other than the trusted certificate, and nothing is
    // changed.
    if (!certificates.TrustOffered(mac)) {
        PrintError(QStringLiteral("%1 has presented no other certificate than the one trusted; "
                                  "nothing was changed")
                       .arg(mac));
        return ExitFailed;
    }
    // Trusting can succeed while writing the store fails; that still ends with ExitFailed.
    if (!certificates.LastWriteSucceeded()) {
        PrintError(QStringLiteral("the certificates of %1 could not be written")
                       .arg(settings.storageFolder));
        return ExitFailed;
    }
    PrintOut(QStringLiteral("%1: trusted %2 (was %3)\n")
                 .arg(mac, QString::fromLatin1(offered), QString::fromLatin1(pinned)));
    return ExitOk;
}

}  // namespace

int RunCamerasCommand(const QStringList& arguments, GlobalOptions globals) {
    return RunSubcommandLevel(QStringLiteral("cameras"), CAMERAS_HELP, QStringLiteral("trust."),
                              arguments, globals, {{"trust", RunTrust}});
}

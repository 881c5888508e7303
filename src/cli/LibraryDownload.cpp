// "library download": requests series through the firmware control, as the download page does,
// and follows them to their end.
#include <QSet>
#include <map>

#include "app/Managers.h"
#include "cli/CliSession.h"
#include "cli/CliSettings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/LibraryCommands.h"
#include "cli/LibraryLock.h"
#include "cli/ProgressBoard.h"
#include "cli/TextTable.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "platform/StorageFolderLock.h"

namespace {

// Attempts at an image that fail in a row without bringing a byte before a series is given up.
constexpr int MAX_FRUITLESS_ATTEMPTS = 5;

// The running percent of a "37% (01:02:05 left)" status, or -1.
int PercentOf(const QString& status) {
    // For example, "37% (01:02:05 left)" has its sign at index 2, and the left part "37" gives 37.
    // A status without "%" (index -1), one starting with "%" (index 0) or one whose leading part
    // is not a number gives -1.
    const qsizetype sign = status.indexOf(u'%');
    if (sign <= 0) return -1;
    bool ok = false;
    const int percent = status.left(sign).toInt(&ok);
    return ok ? percent : -1;
}

// Which series the command line names; empty with a message when it names none that exist.
bool SelectSeries(const std::vector<FirmwareSeries>& all, const QStringList& names, bool ticked,
                  QStringList& selected) {
    // Any unknown name fails the whole selection before anything is selected.
    QSet<QString> known;
    for (const FirmwareSeries& s : all) known.insert(s.Name);
    for (const QString& name : names) {
        if (known.contains(name)) continue;
        PrintError(QStringLiteral("unknown series \"%1\"").arg(name));
        return false;
    }
    // The result follows the order of `all`, not of `names`, and holds each name once. Without
    // names, `ticked` false (--all) takes every series and true takes the checked ones. With
    // names, the tick does not matter.
    for (const FirmwareSeries& s : all) {
        const bool wanted = names.isEmpty() ? (!ticked || s.Checked) : names.contains(s.Name);
        if (wanted && !selected.contains(s.Name)) selected.append(s.Name);
    }
    return true;
}

// Follows the selected series from their requests to their end. The firmware view's reports drive
// the progress board, fruitless series are cancelled, and a Ctrl-C stops everything. A table of
// status and verification then gives the exit status.
class DownloadFollower {
public:
    DownloadFollower(CliSession& session, const QStringList& series)
        : session_(session), series_(series), board_(StderrIsTerminal()) {}

    int Run();

private:
    // The page's status, or why the series was given up.
    QString Shown(const QString& series);
    // Whether every image of the series verifies, read once the series has ended.
    bool Verified(const QString& series);
    bool AllEnded() const;
    void GiveUpHopeless();
    void Interrupt();
    int Summary();

    CliSession& session_;
    const QStringList series_;
    ProgressBoard board_;
    // Filled on the first Verified call for a series and read from then on.
    std::map<QString, bool> verified_;
    std::map<QString, QString> givenUp_;  // series and why
    bool interrupted_ = false;
};

QString DownloadFollower::Shown(const QString& series) {
    const DownloadPageState& page = session_.FirmwareView().State();
    const auto givenUp = givenUp_.find(series);
    // A given-up reason replaces the page's status only once the page reports the request ended.
    // Until then the page's own words show.
    if (givenUp != givenUp_.end() && page.RequestEnded(series)) return givenUp->second;
    return page.Status(series);
}

bool DownloadFollower::Verified(const QString& series) {
    auto known = verified_.find(series);
    // A series counts as verified when the manager says it no longer needs a download.
    if (known == verified_.end())
        known =
            verified_.emplace(series, !session_.M().Firmware()->SeriesNeedsDownload(series)).first;
    return known->second;
}

bool DownloadFollower::AllEnded() const {
    // Asks the page about each selected series in turn and stops at the first one still running.
    for (const QString& series : series_)
        if (!session_.FirmwareView().State().RequestEnded(series)) return false;
    return true;
}

void DownloadFollower::GiveUpHopeless() {
    const ObservedFirmwareTransport& transport = session_.Transport();
    for (const QString& series : series_) {
        // Each series is given up at most once, when its transport reports 5 or more fruitless
        // attempts in a row.
        if (givenUp_.count(series) || transport.FruitlessAttempts(series) < MAX_FRUITLESS_ATTEMPTS)
            continue;
        // A series that has already ended is left alone, so an ended series is never cancelled or
        // relabelled.
        if (session_.FirmwareView().State().RequestEnded(series)) continue;
        givenUp_[series] = QStringLiteral("Failed (error %1)").arg(transport.LastFailure(series));
        board_.Message(QStringLiteral("%1: given up after %2 failed attempts (error %3)")
                           .arg(series)
                           .arg(MAX_FRUITLESS_ATTEMPTS)
                           .arg(transport.LastFailure(series)));
        // The reason is recorded before the cancel, so the report that the cancel causes already
        // shows it.
        session_.M().GetFirmwareControl()->CancelSeries(series);
    }
}

void DownloadFollower::Interrupt() {
    // Set first, so Run's loop calls Interrupt only once however many Ctrl-C presses follow.
    interrupted_ = true;
    board_.Message(
        QStringLiteral("Stopping the downloads; what has arrived is kept and resumes "
                       "next time."));
    // A request: Run's loop ends once no download runs, the views' reports flowing meanwhile.
    session_.M().GetFirmwareControl()->StopAll();
}

int DownloadFollower::Run() {
    TerminalFirmwareView& view = session_.FirmwareView();
    // Installed before any request is made, so the reports that follow the requests reach the
    // board. An ended series shows no percent (-1).
    view.SetRowChanged([this](const QString& series) {
        if (!series_.contains(series)) return;
        const QString shown = Shown(series);
        const bool ended = session_.FirmwareView().State().RequestEnded(series);
        board_.Set(series, series, shown, ended ? -1 : PercentOf(shown));
    });
    view.SetDiskFull([this] {
        board_.Message(QStringLiteral("Not enough free space in %1; downloads stop until there is.")
                           .arg(session_.Settings().storageFolder));
    });
    for (const QString& series : series_) {
        // Each series is expected and given an empty row before any download starts, so the rows
        // keep the selection's order and AllEnded waits for every one.
        view.State().ExpectRequest(series);
        board_.Set(series, series, QString());
    }
    for (const QString& series : series_) session_.M().GetFirmwareControl()->DownloadSeries(series);

    // Only Ctrl-C presses after this point count; the first new one triggers Interrupt.
    const int interruptsBefore = InterruptCount();
    session_.Queue().RunUntil([&] {
        board_.Refresh();
        GiveUpHopeless();
        if (!interrupted_ && InterruptCount() != interruptsBefore) Interrupt();
        // The loop ends when every request has ended, or after an interrupt once no download runs,
        // even if some requests have not ended.
        return AllEnded() || (interrupted_ && !session_.M().DownloadsRunning());
    });
    // Tasks posted during the last step still run while the row handler and board are alive.
    session_.Queue().RunPending();
    // The handler captures `this`, so it is removed before the follower can end.
    view.SetRowChanged(nullptr);
    board_.Finish();
    return Summary();
}

int DownloadFollower::Summary() {
    TextTable table(
        {QStringLiteral("SERIES"), QStringLiteral("STATUS"), QStringLiteral("VERIFIED")});
    bool allVerified = true;
    for (const QString& series : series_) {
        const QString shown = Shown(series);
        const bool verified = Verified(series);
        allVerified = allVerified && verified;
        table.AddRow({series, shown, verified ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    PrintOut(table.Text());
    // An interrupt outweighs verification: even a fully verified run gives ExitInterrupted.
    if (interrupted_) return ExitInterrupted;
    return allVerified ? ExitOk : ExitFailed;
}

}  // namespace

int RunLibraryDownload(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(
        QStringLiteral("library download"),
        QStringLiteral(
            "Downloads series from the firmware server and verifies their images "
            "(MD5). Without series names, the ticked series. An image whose attempts fail "
            "five times in a row without bringing a byte gives its series up. Exit "
            "status 0 only when every series ends complete and verified and the catalogue "
            "could be fetched. Ctrl-C stops "
            "the downloads; what has arrived is kept and resumes next time."));
    const QCommandLineOption ticked(QStringLiteral("ticked"),
                                    QStringLiteral("The ticked series (the default)."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Every series."));
    const QCommandLineOption noWait = NoWaitOption();
    command.Parser().addOptions({ticked, all, noWait});
    command.Parser().addPositionalArgument(
        QStringLiteral("series"), QStringLiteral("Series names."), QStringLiteral("[SERIES...]"));
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList names = command.Parser().positionalArguments();
    const bool everything = command.Parser().isSet(all);
    // The flags count as 0 or 1 each, so any two of names, --ticked and --all give a usage error.
    // None of them means the ticked series.
    if (everything + command.Parser().isSet(ticked) + !names.isEmpty() > 1)
        return command.UsageError(QStringLiteral("give series names, --ticked or --all"));
    CliSettings settings;
    int status = ExitOk;
    if (!PrepareSettings(command, globals, settings, status)) return status;

    StorageFolderLock lock(settings.storageFolder);
    if (auto stop = LockLibrary(lock, settings, !command.Parser().isSet(noWait))) return *stop;
    CliSession session(settings, true, CliSession::Access::Writes);
    // Unlike status and records, the download runs even when the catalogue check fails; it can
    // only end as a failure then.
    if (!session.LoadLibrary()) return ExitInterrupted;
    // Without the catalogue nothing new can be known: the run cannot have succeeded.
    const QString catalogueProblem = session.CatalogueProblem();
    const bool catalogueFailed = !catalogueProblem.isEmpty();
    if (catalogueFailed) PrintError(catalogueProblem);
    QStringList selected;
    // `!everything` asks for the ticked series unless --all was given. With names, it is ignored.
    if (!SelectSeries(session.M().Firmware()->Series(), names, !everything, selected))
        return ExitUsage;
    int result = ExitOk;
    // An empty selection is no error by itself: the status stays ExitOk unless the catalogue
    // failed.
    if (selected.isEmpty())
        PrintErr(QStringLiteral("No series to download.\n"));
    else
        result = DownloadFollower(session, selected).Run();
    // For example, a fully verified run after a failed catalogue fetch gives ExitFailed, while
    // ExitInterrupted and ExitFailed pass through unchanged.
    return result == ExitOk && catalogueFailed ? ExitFailed : result;
}

#include "cli/CliSession.h"

#include "app/FrontEndClock.h"
#include "app/LibraryNotices.h"
#include "app/Managers.h"
#include "app/PageLinks.h"
#include "app/UpgradeRecorder.h"
#include "camera/CameraControl.h"
#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "cli/ProgressBoard.h"
#include "firmware/FirmwareManager.h"
#include "firmware/HttpFirmwareTransport.h"
#include "net/CameraRequests.h"

CliSession::CliSession(const CliSettings& settings, bool online, Access access)
    : settings_(settings),
      connectivity_(online),
      httpTransport_(std::make_unique<HttpFirmwareTransport>(FrontEndClock(), settings.caBundle)),
      transport_(*httpTransport_),
      requests_(HttpUpgradeRequests()),
      searches_(FrontEndClock()),
      firmwareView_(queue_, connectivity_, LoadDownloadStatusTexts(settings.languageId)),
      cameraView_(queue_, LoadUpgradeStatusTexts(settings.languageId)) {
    ManagerEnvironment environment;
    environment.storageFolder = settings.storageFolder;
    environment.serverUrl = settings.serverUrl;
    environment.searchAdapters = settings.searchAdapters;
    environment.clock = &FrontEndClock();
    environment.connectivity = &connectivity_;
    environment.transport = &transport_;
    environment.cameraRequests = &requests_;
    // Stopping ends the upgrades that have not started; identifying a camera is no upgrade.
    environment.probeRequests = &HttpCameraRequests();
    environment.firmwareCaBundle = settings.caBundle;
    environment.cameraCredentials = settings.cameraCredentials;
    // Waits of the managers on this thread keep the views' reports flowing.
    environment.messagePump = [this](int ms) { queue_.RunFor(ms); };
    environment.frontEnd = FRONT_END_COMMAND_LINE;
    managers_ = std::make_unique<Managers>(environment);
    managers_->AssembleManagers(&firmwareView_, &cameraView_);
    managers_->Firmware()->SetReadOnly(access == Access::ReadOnly);
    firmwareQueries_ = std::make_unique<ManagerFirmwareQueries>(*managers_->Firmware());
    // The terminal requests series itself: the user's ticks of a window have no counterpart.
    firmwareView_.State().Attach(firmwareQueries_.get(), nullptr);
    cameraView_.State().Attach(managers_->Cameras(), firmwareQueries_.get(),
                               managers_->GetCameraControl());
    managers_->GetCameraControl()->SetSearchFactory(searches_.Factory());
}

CliSession::~CliSession() {
    managers_.reset();
    queue_.RunPending();
}

QString CliSession::CatalogueProblem() const {
    if (!connectivity_.Online()) return QString();
    if (transport_.CatalogueResult() != 0)
        return CatalogueFetchFailure(settings_, transport_.CatalogueResult());
    return CatalogueNotice(settings_.languageId, managers_->Firmware()->LastCatalogueOutcome());
}

bool CliSession::LoadLibrary() {
    const int interruptsBefore = InterruptCount();
    const int endsBefore = firmwareView_.BusyEnds();
    // The check may wait for the server; a terminal shows what is going on meanwhile.
    ProgressBoard board(StderrIsTerminal());
    if (board.Live() && connectivity_.IsConnected() && !settings_.serverUrl.isEmpty())
        board.Set(QStringLiteral("check"), QStringLiteral("Firmware catalogue"),
                  QStringLiteral("checking %1 ...").arg(settings_.serverUrl));
    managers_->StartStoreLoad();
    queue_.RunUntil([&] {
        board.Refresh();
        // Ctrl-C ends a long merge of a huge catalogue within a fraction of a second.
        if (InterruptCount() != interruptsBefore) managers_->Firmware()->CancelCheck();
        return firmwareView_.BusyEnds() > endsBefore;
    });
    board.Clear();
    return InterruptCount() == interruptsBefore;
}

// camsim: a simulated fleet of IP cameras for tests, benchmarks and manual runs.
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CameraHttpServer.h"
#include "CgiRegistry.h"
#include "DelayedSender.h"
#include "DiscoveryResponders.h"
#include "EventLog.h"
#include "FleetFile.h"
#include "HttpAuth.h"
#include "IdentityCgis.h"
#include "NetnsGuard.h"
#include "SelfSignedCert.h"
#include "Simulation.h"
#include "UpgradeCgis.h"

using namespace camsim;

namespace {

const char* const USAGE =
    "usage: camsim --fleet FILE [--ready-file PATH] [--http-only] [--time-scale X] [--verbose]\n"
    "       camsim --generate-fleet COUNT --first-address A.B.C.D\n"
    "Runs every camera of the fleet file on its own address until SIGINT or SIGTERM.\n"
    "Discovery answers (UDP 6666, SSDP 1900) run only inside a network namespace; --http-only\n"
    "serves the web interfaces alone (for example on 127.0.0.x). --verbose logs every request and\n"
    "discovery datagram on stderr.\n";

struct Options {
    std::string fleetPath;
    std::string readyFile;
    bool httpOnly = false;
    bool verbose = false;
    // Zero keeps the fleet file's time scale, since main uses this value only when it is positive.
    double timeScale = 0;
    int generateCount = 0;
    std::string firstAddress;
};

// An unknown argument, or an option whose value is missing at the end, fails the parse and shows
// the usage. Generation mode needs a first address and ignores a fleet path; otherwise a fleet
// file is required.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--fleet" && hasValue)
            options.fleetPath = argv[++i];
        else if (arg == "--ready-file" && hasValue)
            options.readyFile = argv[++i];
        else if (arg == "--http-only")
            options.httpOnly = true;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--time-scale" && hasValue)
            options.timeScale = std::atof(argv[++i]);
        else if (arg == "--generate-fleet" && hasValue)
            options.generateCount = std::atoi(argv[++i]);
        else if (arg == "--first-address" && hasValue)
            options.firstAddress = argv[++i];
        else
            return false;
    }
    if (options.generateCount > 0) return !options.firstAddress.empty();
    return !options.fleetPath.empty();
}

// Written once everything listens: what each camera actually bound.
bool WriteReadyFile(const std::string& path, const Simulation& simulation) {
    QJsonArray cameras;
    for (const auto& camera : simulation.cameras) {
        cameras.append(QJsonObject{{"mac", QString::fromStdString(camera->Config().mac)},
                                   {"address", QString::fromStdString(camera->Config().address)},
                                   {"httpPort", camera->HttpPort()},
                                   {"httpsPort", camera->HttpsPort()}});
    }
    const QString target = QString::fromStdString(path);
    // The file is written under a temporary name and renamed, so a reader waiting for the ready
    // file never sees it half written. QFile::rename refuses an existing target, hence the removal
    // first.
    QFile file(target + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson());
    file.close();
    QFile::remove(target);
    return file.rename(target);
}

// Discovery is needed when any camera answers broadcasts or SSDP. A fleet of HTTP-only cameras
// runs without the namespace check.
bool NeedsDiscovery(const FleetConfig& fleet) {
    for (const CameraConfig& camera : fleet.cameras)
        if (camera.answersBroadcast || camera.answersSsdp) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (options.generateCount > 0) {
        // Generation prints a fleet file and exits before any socket is opened. GenerateFleet
        // gives an empty result for an unusable address.
        const std::string fleet = GenerateFleet(options.generateCount, options.firstAddress);
        if (fleet.empty()) {
            std::fputs("camsim: --first-address must be an IPv4 address\n", stderr);
            return 2;
        }
        std::fputs(fleet.c_str(), stdout);
        return 0;
    }

    if (options.verbose) EnableEventLog();
    FleetConfig fleet;
    std::string error;
    if (!LoadFleet(options.fleetPath, fleet, error)) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 2;
    }
    const bool discovery = !options.httpOnly && NeedsDiscovery(fleet);
    // The namespace check runs before anything is bound, so discovery answers are never sent from
    // the machine's own namespace.
    if (discovery && !InPrivateNetworkNamespace()) {
        std::fputs(
            "camsim: discovery answers run only inside a network namespace "
            "(scripts/netns/netns.sh); use --http-only here\n",
            stderr);
        return 2;
    }

    // Signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocking the signals here, before any thread starts, makes SIGINT and SIGTERM wait for
    // sigwait instead of ending the process or landing in a worker thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Simulation simulation;
    // A positive --time-scale overrides the fleet's; with 10, a 20000 ms simulated reboot lasts
    // 2000 ms.
    simulation.timeScale = options.timeScale > 0 ? options.timeScale : fleet.timeScale;
    for (const CameraConfig& camera : fleet.cameras)
        simulation.cameras.push_back(std::make_unique<CameraState>(camera));

    // The registry is declared after the simulation, so it, and with it the reboot thread holding
    // camera pointers, is destroyed first.
    CgiRegistry registry;
    RegisterDeviceDescription(registry);
    // The upgrade CGIs go before the identity CGIs. ConfigFile.cgi posts therefore reach the
    // restore, which checks its own credentials, while reads carrying "action" are declined and
    // left to the identity CGIs.
    RegisterUpgradeCgis(registry);
    RegisterIdentityCgis(registry);

    HttpAuth auth;
    SelfSignedCert certificate;
    std::vector<std::unique_ptr<CameraHttpServer>> servers;
    for (const auto& camera : simulation.cameras) {
        auto server = std::make_unique<CameraHttpServer>(
            *camera, simulation, registry, auth, &certificate, fleet.certificate, fleet.privateKey);
        // A camera whose ports cannot be bound ends the run with status 1, and the servers made so
        // far are destroyed on return.
        if (!server->Bind(error)) {
            std::fprintf(stderr, "camsim: %s\n", error.c_str());
            return 1;
        }
        servers.push_back(std::move(server));
    }

    DelayedSender sender;
    // The responders exist even without discovery, so the Stop calls at the end need no condition.
    // Stop on a responder that was never started only sets its flag.
    BroadcastResponder broadcast(simulation, sender);
    SsdpResponder ssdp(simulation, sender);
    if (discovery) {
        if (!broadcast.Open(BroadcastResponder::PORT, error) ||
            !ssdp.Open(SsdpResponder::PORT, error) || !ssdp.JoinGroup(error)) {
            std::fprintf(stderr, "camsim: %s\n", error.c_str());
            return 1;
        }
        broadcast.Start();
        ssdp.Start();
    }
    // The ready file is written only after the responders and every server have started.
    for (auto& server : servers) server->Start();

    if (!options.readyFile.empty() && !WriteReadyFile(options.readyFile, simulation)) {
        std::fprintf(stderr, "camsim: cannot write %s\n", options.readyFile.c_str());
        return 1;
    }
    std::fprintf(stderr, "camsim: %zu cameras running%s\n", simulation.cameras.size(),
                 discovery ? " with discovery" : " (http only)");

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; the signal number itself is not used.
    sigwait(&signals, &received);
    broadcast.Stop();
    ssdp.Stop();
    // Threads are stopped here first. The remaining objects, including the DelayedSender declared
    // before the responders, are destroyed in reverse order on return.
    for (auto& server : servers) server->Stop();
    return 0;
}

// cli_demo_server: the firmware server of the demonstration (scripts/demo.sh) against the demo
// fleet (fleet.json beside this file): plain HTTP on 127.0.0.1, a catalogue "/fw/Firmware_V2.xml"
// and images that the simulated cameras accept. Runs until Ctrl-C.
#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// One catalogue entry. Each field fills the XML attribute of the matching meaning, and fileName is
// both the path under /fw/ and the key of the image's body.
struct Image {
    const char* series;
    const char* productName;
    const char* model;
    const char* hwVer;
    const char* version;
    const char* fileName;
};

// Two entries share KX-740R with different versions, so the catalogue lists two versions of one
// model.
const Image IMAGES[] = {
    {"QC-3120 Series", "QC-3120", "QC-3120", "V2", "2.0.0", "qc3120_200.bin"},
    {"KX-740R Series", "KX-740R", "Quorvane-74xR", "V2", "3.0.0", "kx740_300.bin"},
    {"KX-740R Series", "KX-740R", "Quorvane-74xR", "V2", "3.1.0", "kx740_310.bin"},
    {"EQN Series", "EQN-280R-Z30", "EQN-280R-Z30", "V1", "gk1.2.4NSA", "eqn_124.bin"},
};

// The first line names the version the camera reboots into; the rest stands for the firmware.
std::string ImageBody(const Image& image) {
    // A header line plus 256 KiB of pattern. The pattern starts with 7 for i = 0 and 38 for i = 1.
    // For "2.0.0" the header is 30 bytes, so the image is 262174 bytes.
    std::string body = std::string("CAMSIM-FIRMWARE version=") + image.version + "\n";
    for (int i = 0; i < 256 * 1024; ++i) body.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
    return body;
}

std::string Catalogue(const std::map<std::string, std::string>& bodies) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n";
    for (const Image& image : IMAGES) {
        // at() would throw for a missing name, but main builds the bodies from the same IMAGES
        // first.
        const std::string& body = bodies.at(image.fileName);
        // MD5 and Size are taken from the exact bytes the server sends, so a download checks
        // against them.
        const QByteArray md5 =
            QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Md5)
                .toHex();
        text += std::string("<Firmware Series=\"") + image.series + "\" ProductName=\"" +
                image.productName + "\" Model=\"" + image.model + "\" HWVer=\"" + image.hwVer +
                "\" FWVer=\"" + image.version + "\" Filename=\"" + image.fileName + "\" MD5=\"" +
                md5.toStdString() + "\" Size=\"" + std::to_string(body.size()) + "\"/>\r\n";
    }
    return text + "</Firmwares>";
}

// Answers GET and POST alike (the tool fetches with POST) and resumes at "Range: bytes=N-".
void Serve(const std::string& body, const char* type, const httplib::Request& request,
           httplib::Response& response) {
    const std::string range = request.get_header_value("Range");
    size_t start = 0;
    // Only the "bytes=" prefix is read. strtoul stops at "-", and an end position is ignored:
    // "bytes=100-" gives 100.
    if (range.rfind("bytes=", 0) == 0) start = std::strtoul(range.c_str() + 6, nullptr, 10);
    // For a 262174-byte body and start 100, the reply is 206 with "bytes 100-262173/262174".
    if (start > 0 && start < body.size()) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(body.size() - 1) + "/" +
                                                 std::to_string(body.size()));
    }
    // A start at or past the end sends the whole body with the default status; "bytes=0-" does the
    // same.
    response.set_content(body.substr(start < body.size() ? start : 0), type);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8080;
    // atoi gives 0 for text that is not a number.
    if (argc == 3 && std::string(argv[1]) == "--port") port = std::atoi(argv[2]);
    if (argc != 1 && argc != 3) {
        std::fputs("usage: cli_demo_server [--port N]\n", stderr);
        return 2;
    }
    std::map<std::string, std::string> bodies;
    // The handler captures bodies and catalogue by reference; both live until main returns, after
    // listen ends.
    for (const Image& image : IMAGES) bodies[image.fileName] = ImageBody(image);
    const std::string catalogue = Catalogue(bodies);

    httplib::Server server;
    const auto handler = [&](const httplib::Request& request, httplib::Response& response) {
        // The capture group of "/fw/(.*)", that is, the file name.
        const std::string name = request.matches[1];
        if (name == "Firmware_V2.xml")
            Serve(catalogue, "text/xml", request, response);
        else if (bodies.count(name))
            Serve(bodies.at(name), "application/octet-stream", request, response);
        else
            response.status = 404;
    };
    server.Get("/fw/(.*)", handler);
    server.Post("/fw/(.*)", handler);
    std::printf("firmware server: http://127.0.0.1:%d/fw (Ctrl-C ends it)\n", port);
    // The line reaches a script reading the pipe before listen blocks.
    std::fflush(stdout);
    // listen blocks while serving and returns false when it cannot bind, which gives exit code 1.
    if (!server.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "cli_demo_server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    return 0;
}

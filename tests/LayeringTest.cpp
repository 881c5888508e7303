// Reads the sources and fails when a file includes from a layer above its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bottom to top: platform, net, firmware | discovery, camera, upgrade, app, cli | ui. Each folder
// names the folders it may include from besides its own.
const std::map<std::string, std::set<std::string>> ALLOWED = {
    {"platform", {}},
    {"net", {"platform"}},
    {"firmware", {"net", "platform"}},
    {"discovery", {"net", "platform"}},
    {"camera", {"discovery", "firmware", "net", "platform"}},
    {"upgrade", {"camera", "discovery", "firmware", "net", "platform"}},
    {"app", {"upgrade", "camera", "discovery", "firmware", "net", "platform"}},
    {"cli", {"app", "upgrade", "camera", "discovery", "firmware", "net", "platform"}},
    {"ui", {"app", "upgrade", "camera", "discovery", "firmware", "net", "platform"}},
    // The test fixtures and the camera simulator stand beside the product, on its bottom layer.
    {"support", {"platform"}},
    {"camsim", {"platform"}},
    // Fuzz targets feed the wire and file parsers.
    {"fuzz", {"discovery", "firmware", "net", "platform"}},
};

// Tests and benchmarks assemble real parts of the core around the one they exercise: they may
// include any core folder, the fixtures, and the front end of their own folder.
const std::set<std::string> CORE = {"platform",  "net",     "firmware", "discovery",
                                    "camera",    "upgrade", "app"};
const std::set<std::string> FIXTURES = {"support", "camsim"};

struct SourceFile {
    fs::path path;    // relative to the source root
    std::string layer;
    bool fixtureUser;  // a test or a benchmark
};

const fs::path ROOT = FUT_SOURCE_ROOT;

bool IsSource(const fs::path& path) {
    const auto extension = path.extension();
    return extension == ".h" || extension == ".cpp";
}

std::vector<SourceFile> CollectSources() {
    std::vector<SourceFile> files;
    auto add = [&](const fs::path& top, bool fixtureUser) {
        if (!fs::exists(ROOT / top)) return;
        for (const auto& entry : fs::recursive_directory_iterator(ROOT / top)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const fs::path relative = fs::relative(entry.path(), ROOT);
            auto part = relative.begin();
            ++part;
            // Files directly under tests/ (this one) belong to no layer.
            if (std::next(part) == relative.end()) continue;
            files.push_back({relative, part->string(), fixtureUser});
        }
    };
    add("src", false);
    add("tests", true);
    add("bench", true);
    add("tools", false);
    return files;
}

// The folder an include names: its first component, or for a relative path the layer folder it
// leads to; empty for a file of the includer's own folder.
std::string IncludedFolder(const SourceFile& file, const std::string& include) {
    if (include.rfind("../", 0) == 0) {
        const fs::path target = (file.path.parent_path() / include).lexically_normal();
        auto part = target.begin();
        return part == target.end() || std::next(part) == target.end() ? std::string()
                                                                       : std::next(part)->string();
    }
    const auto slash = include.find('/');
    return slash == std::string::npos ? std::string() : include.substr(0, slash);
}

std::vector<std::string> LayerViolations(const SourceFile& file) {
    std::vector<std::string> found;
    const auto allowed = ALLOWED.find(file.layer);
    if (allowed == ALLOWED.end()) {
        found.push_back(file.path.string() + ": folder \"" + file.layer + "\" has no layer");
        return found;
    }
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(ROOT / file.path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, includeLine)) continue;
        const std::string folder = IncludedFolder(file, match[1]);
        if (folder.empty() || folder == file.layer || allowed->second.count(folder) ||
            (file.fixtureUser && (CORE.count(folder) || FIXTURES.count(folder))))
            continue;
        found.push_back(file.path.string() + ":" + std::to_string(number) + " includes \"" +
                        match[1].str() + "\"");
    }
    return found;
}

TEST(Layering, NoFileIncludesFromALayerAboveItsOwn) {
    const std::vector<SourceFile> files = CollectSources();
    std::map<std::string, int> perLayer;
    for (const auto& file : files) ++perLayer[file.path.begin()->string() + "/" + file.layer];
    // Every product layer was read: a wrong root must not pass as a clean tree.
    for (const auto& [layer, _] : ALLOWED) {
        if (layer == "support" || layer == "camsim" || layer == "fuzz") continue;
        EXPECT_GT(perLayer["src/" + layer], 0) << "no sources read for src/" << layer;
    }
    std::string report;
    for (const auto& file : files)
        for (const auto& violation : LayerViolations(file)) report += violation + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace

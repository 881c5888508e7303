/*
 * Reads and writes the one-line text header of a simulated firmware image. The parser splits the
 * header into space-separated fields, takes the values of "version=" and "model=", and ignores any
 * other field.
 */
#include "SimulatedImage.h"

namespace camsim {
namespace {
const std::string kMagic = "CAMSIM-FIRMWARE";
constexpr size_t kMaxHeaderBytes = 256;
}  // namespace

bool ParseSimulatedImage(const std::string& content, SimulatedImage& image) {
    const size_t lineEnd = content.find('\n');
    // The newline must lie within the first 256 bytes and the content must start with the magic.
    // Otherwise image is left untouched.
    if (lineEnd == std::string::npos || lineEnd > kMaxHeaderBytes ||
        content.compare(0, kMagic.size(), kMagic) != 0)
        return false;
    // Clearing first keeps values from an earlier parse out of this result.
    image = {};
    size_t pos = kMagic.size();
    while (pos < lineEnd) {
        while (pos < lineEnd && content[pos] == ' ') ++pos;
        // A field ends at the next space or at the newline. For "CAMSIM-FIRMWARE version=2.1
        // model=X\n" the fields are "version=2.1" and "model=X", so version becomes "2.1" and
        // model "X". A repeated field keeps its last value.
        const size_t end = std::min(content.find(' ', pos), lineEnd);
        const std::string field = content.substr(pos, end - pos);
        if (field.rfind("version=", 0) == 0) image.version = field.substr(8);
        if (field.rfind("model=", 0) == 0) image.model = field.substr(6);
        pos = end;
    }
    // A header without a version is refused, while a missing model stays empty.
    return !image.version.empty();
}

std::string SimulatedImageHeader(const std::string& version, const std::string& model) {
    return kMagic + " version=" + version + (model.empty() ? "" : " model=" + model) + "\n";
}

}  // namespace camsim

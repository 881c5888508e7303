#include "firmware/FirmwareXml.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

FirmwareEntry ReadEntry(const QXmlStreamAttributes& attributes) {
    FirmwareEntry entry;
    const auto read = [&](const char* name, QString& field) {
        const QLatin1StringView key(name);
        if (!attributes.hasAttribute(key)) return;
        field = attributes.value(key).toString();
        // A declared encoding such as UTF-7 can decode to unpaired surrogates, which a UTF-8
        // store cannot hold: keep what a save writes, so the library reads back as it was read.
        if (!field.isValidUtf16()) field = QString::fromUtf8(field.toUtf8());
    };
    read("Series", entry.Series);
    read("ProductName", entry.ProductName);
    read("Model", entry.Model);
    read("HWVer", entry.HWVer);
    read("FWVer", entry.FWVer);
    read("Filename", entry.Filename);
    read("MD5", entry.MD5);
    read("Size", entry.Size);
    read("Checked", entry.Checked);
    return entry;
}

// Escaped so that any name read back from the file is the name that was written; without it one
// "&" in a catalogue name made the next load fail and lose the whole library.
QString EscapeAttribute(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1StringView("&amp;");
                break;
            case '<':
                out += QLatin1StringView("&lt;");
                break;
            case '>':
                out += QLatin1StringView("&gt;");
                break;
            case '"':
                out += QLatin1StringView("&quot;");
                break;
            // Attribute-value normalisation would turn these into spaces.
            case '\t':
                out += QLatin1StringView("&#9;");
                break;
            case '\n':
                out += QLatin1StringView("&#10;");
                break;
            case '\r':
                out += QLatin1StringView("&#13;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Elements read between two looks at the cancel flag.
constexpr size_t CANCEL_STRIDE = 1024;

// `more` adds the next piece of the document to the reader, false when there is none left.
bool ParseEntries(QXmlStreamReader& reader, FirmwareEntries& entries,
                  const std::atomic<bool>* cancel = nullptr, QString* rootName = nullptr,
                  const std::function<bool()>& more = nullptr) {
    FirmwareEntries found;
    int depth = 0;
    bool sawRoot = false;
    for (size_t tokens = 0; !reader.atEnd() || (more && more()); ++tokens) {
        if (cancel && tokens % CANCEL_STRIDE == 0 && *cancel) return false;
        const auto token = reader.readNext();
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) continue;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (!sawRoot && rootName) *rootName = reader.qualifiedName().toString();
            sawRoot = true;
            if (depth == 2 &&
                reader.qualifiedName().contains(QLatin1StringView("firmware"), Qt::CaseInsensitive))
                found.push_back(ReadEntry(reader.attributes()));
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError() || !sawRoot) return false;
    if (entries.empty())
        entries.swap(found);
    else
        entries.insert(entries.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    return true;
}

}  // namespace

bool ParseFirmwareEntries(const QString& text, FirmwareEntries& entries,
                          const std::atomic<bool>* cancel, QString* rootName) {
    // Given the whole text, the reader would hold a UTF-8 copy of it and then a decoded copy of
    // that (for a 30 MB catalogue, 160 MB more): it is handed the text a piece at a time.
    constexpr qsizetype PIECE = 256 * 1024;
    QXmlStreamReader reader;
    qsizetype next = 0;
    const auto more = [&] {
        if (next >= text.size()) return false;
        qsizetype end = std::min(text.size(), next + PIECE);
        if (end < text.size() && text[end - 1].isHighSurrogate()) ++end;  // a pair stays whole
        reader.addData(text.mid(next, end - next));
        next = end;
        return true;
    };
    more();
    return ParseEntries(reader, entries, cancel, rootName, more);
}

bool ParseFirmwareEntries(const QByteArray& bytes, FirmwareEntries& entries) {
    QXmlStreamReader reader(bytes);
    return ParseEntries(reader, entries);
}

QByteArray FormatStore(const std::vector<FirmwareSeries>& series) {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n");
    for (const FirmwareSeries& s : series) {
        for (const FirmwareRecord& r : s.Records) {
            // A record without an image reads back as nothing; its line would only be a stale
            // trace of a download that did not end.
            if (r.StoredFilename.isEmpty()) continue;
            text += QStringLiteral(
                        "<Firmware Series=\"%1\" Checked=\"%2\" ProductName=\"%3\" Model=\"%4\" "
                        "HWVer=\"%5\" FWVer=\"%6\" Filename=\"%7\" MD5=\"%8\" Size=\"%9\"/>\r\n")
                        .arg(EscapeAttribute(s.Name), QString::number(s.Checked ? 1 : 0),
                             EscapeAttribute(r.ProductName), EscapeAttribute(r.Model),
                             EscapeAttribute(r.HWVer), EscapeAttribute(r.StoredFWVer),
                             EscapeAttribute(r.StoredFilename), EscapeAttribute(r.StoredMD5),
                             QString::number(r.Size));
        }
    }
    text += QStringLiteral("</Firmwares>");
    return text.toUtf8();
}

int32_t SizeValue(const QString& text) {
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = std::min<int64_t>(value * 10 + (c.unicode() - '0'),
                                  std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(value);
}

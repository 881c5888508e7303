#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "FirmwareFakes.h"
#include "firmware/FirmwareManager.h"
#include "support/TempDir.h"

// A storage folder with a firmware manager over a scripted server, its listener recording.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr const char* SERVER = "http://127.0.0.1:9";

    FirmwareManager& Make(const QString& serverUrl = QLatin1StringView(SERVER));
    // Writes an image file into the storage folder and returns its MD5.
    QString PutImage(const QString& name, const QByteArray& body);
    bool HasFile(const QString& name) const;
    // Writes firmware.xml with the given record lines between the header and the end.
    void PutStore(const QStringList& lines);
    // LoadStore and wait for the (offline) check that it starts.
    void LoadAndWait();
    void WaitCheckComplete();
    // MergeCatalogue with a catalogue of the given entry lines.
    bool Merge(const QStringList& entries);
    const FirmwareRecord* Record(const QString& series, int index);

    static QString StoreLine(const QString& series, int checked, const QString& product,
                             const QString& model, const QString& hw, const QString& fw,
                             const QString& file, const QString& md5, int size);
    static QString Entry(const QString& series, const QString& product, const QString& model,
                         const QString& hw, const QString& fw, const QString& file,
                         const QString& md5, int size);

    TempDir dir;
    FakeConnectivity connectivity{false};
    FakeTransport transport;
    RecordingView view;
    std::unique_ptr<FirmwareManager> manager;

private:
    std::vector<FirmwareSeries> snapshot_;
};

/*
 * Reads and writes the user's list of camera addresses as a single application settings value
 * holding comma-separated address texts. Reading parses each piece, keeping only those that parse
 * and are not already listed; saving joins each address's Text() with commas.
 */
#include "app/CameraAddressSettings.h"

#include <QStringList>

#include "platform/SettingsBackend.h"

namespace {
const QString VALUE_NAME = QStringLiteral("CameraAddresses");
}  // namespace

QList<CameraAddress> ReadCameraAddresses(ISettingsBackend& backend) {
    QList<CameraAddress> addresses;
    const std::optional<QString> text = backend.ReadValue(SettingsKey::Application, VALUE_NAME);
    if (!text) return addresses;
    // SkipEmptyParts drops the empty pieces of "a,,b" or of a trailing comma, so they never reach
    // the parser.
    for (const QString& entry : text->split(u',', Qt::SkipEmptyParts)) {
        CameraAddress address;
        if (ParseCameraAddress(entry, address) == AddressError::None &&
            !addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

bool SaveCameraAddresses(ISettingsBackend& backend, const QList<CameraAddress>& addresses) {
    QStringList texts;
    for (const CameraAddress& address : addresses) texts.append(address.Text());
    // The result is the backend's write result; the list is not checked for duplicates here.
    return backend.WriteValue(SettingsKey::Application, VALUE_NAME, texts.join(u','));
}

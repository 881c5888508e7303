#pragma once

#include <QList>
#include <QString>
#include <cstdint>

// A camera named by its address rather than found by a search: an IPv4 address, the scheme the
// camera speaks and, where it is not the scheme's usual one, its port.
struct CameraAddress {
    uint32_t address = 0;  // host byte order
    int port = 0;          // 0: 80 for http, 443 for https
    bool https = false;

    QString Host() const;
    int Port() const { return port != 0 ? port : (https ? 443 : 80); }
    // "a.b.c.d", "a.b.c.d:port", "https://a.b.c.d[:port]": what ParseCameraAddress reads back.
    QString Text() const;
    bool operator==(const CameraAddress& other) const = default;
};

// Why an address text cannot be used. Loopback, multicast, the limited broadcast and the
// unspecified address never reach a camera elsewhere on the network, so they are refused
// rather than probed.
enum class AddressError {
    None,
    Malformed,
    Loopback,
    Multicast,
    Broadcast,
    Unspecified,
    BlockTooLarge,  // a CIDR block wider than MAX_ADDRESS_BLOCK_PREFIX allows
};

// The widest CIDR block one line may name (/22: 1,024 addresses).
inline constexpr int MAX_ADDRESS_BLOCK_PREFIX = 22;

// One address: [http:// | https://]a.b.c.d[:port] (a range or block of one address is one too).
AddressError ParseCameraAddress(const QString& text, CameraAddress& address);
// One line of an address list: an address as above, a range of the last byte (a.b.c.d-e) or a
// CIDR block (a.b.c.d/n, n from 22 to 32), each with the optional scheme and port. A block of
// /30 or wider leaves out its network and broadcast addresses. `addresses` gets the line's
// addresses in order; on an error it is left as it was.
AddressError ParseAddressLine(const QString& text, QList<CameraAddress>& addresses);
// The refusal of one address, None when a camera may live there.
AddressError CheckCameraAddress(uint32_t address);

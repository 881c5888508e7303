#pragma once

// Stands in for the internet connected-state query: true when an interface other than loopback
// is up with an address and a default route exists.
class IConnectivity {
public:
    virtual ~IConnectivity() = default;
    virtual bool IsConnected() = 0;
};

IConnectivity& SystemConnectivity();

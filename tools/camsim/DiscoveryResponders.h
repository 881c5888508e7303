#pragma once

#include "UdpResponder.h"

namespace camsim {

// The maker's broadcast search: a "VidaDoruz" request on UDP 6666 gets one reply per camera that
// answers it, sent to the requester's port 6667 in the same complemented Base64 form.
class BroadcastResponder : public UdpResponder {
public:
    static constexpr uint16_t PORT = 6666;
    static constexpr uint16_t REPLY_PORT = 6667;
    using UdpResponder::UdpResponder;

    // `address`: the one the reply names instead of the camera's (empty: the camera's).
    static std::string ReplyText(const class CameraState& camera, const std::string& address = {});
    static std::string Encode(const std::string& plain);
    static std::string Decode(const char* data, int length);

protected:
    void OnDatagram(const char* data, int length, const sockaddr_in& from) override;
};

// SSDP: an M-SEARCH for "ssdp:all" or "upnp:rootdevice" on 239.255.255.250:1900 gets one answer
// per camera that answers it, with the LOCATION of its device description.
class SsdpResponder : public UdpResponder {
public:
    static constexpr uint16_t PORT = 1900;
    using UdpResponder::UdpResponder;

    // Joins the group on the interface of every camera address.
    bool JoinGroup(std::string& error);
    static std::string AnswerText(const class CameraState& camera, const std::string& query = {},
                                  const std::string& address = {});

protected:
    void OnDatagram(const char* data, int length, const sockaddr_in& from) override;
};

}  // namespace camsim

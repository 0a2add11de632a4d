// The remote's own host stack on an emulated controller: HCI over the H:4
// socket that btvirt gives each client, one ACL link at a time, and L2CAP's
// basic mode with its signalling (connect, configure, disconnect, echo,
// information). Legacy PIN pairing only: Secure Simple Pairing stays off.
// Everything runs on the caller's thread; callbacks come from Process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace btremote {

using TAddress = std::array<std::uint8_t, 6>;  // as on the air: least significant byte first

// "00:AA:01:01:00:00", most significant byte first.
std::string Text(const TAddress& address);

struct THciEvents {
  std::function<void(const TAddress& peer)> LinkUp;
  std::function<void(std::uint8_t reason)> LinkDown;
  std::function<void(std::uint16_t psm)> ChannelOpen;
  // A channel the peer refused (result) or closed.
  std::function<void(std::uint16_t psm, std::uint16_t result)> ChannelRefused;
  std::function<void(std::uint16_t psm)> ChannelClosed;
  std::function<void(std::uint16_t psm, std::span<const std::uint8_t> data)> Data;
  std::function<void(const std::string& line)> Log;
};

struct THciSetup {
  std::string Name;
  std::uint32_t ClassOfDevice = 0;
  // The PIN answered to a PIN request: from the peer's address.
  std::function<std::vector<std::uint8_t>(const TAddress& peer)> Pin;
  // False: a page (a connection request) gets no answer at all.
  bool AnswerPages = true;
};

class THciLink {
 public:
  // Connects to the emulator's socket; throws std::system_error.
  THciLink(const std::string& socketPath, THciEvents events);
  ~THciLink();
  THciLink(const THciLink&) = delete;
  THciLink& operator=(const THciLink&) = delete;

  // Resets the controller and sets name, class, EIR, scan and pairing mode.
  // Blocks until the controller answered each command.
  void Setup(const THciSetup& setup);

  int Descriptor() const { return FFd; }
  // Handles whatever the controller sent; false when the socket closed.
  bool Process();

  TAddress Address() const { return FAddress; }
  bool Linked() const { return FHandle.has_value(); }
  std::optional<TAddress> LastPeer() const { return FPeer; }
  bool Open(std::uint16_t psm) const;
  // The largest payload the peer takes on this channel.
  std::size_t PeerMtu(std::uint16_t psm) const;
  // Sends one L2CAP frame on an open channel; false when it is not open.
  bool Send(std::uint16_t psm, std::span<const std::uint8_t> payload);

  // Pages `peer` and, once linked, opens the channels of `psms` in turn.
  void Page(const TAddress& peer, std::vector<std::uint16_t> psms);
  // Ends the link from this side, as a remote switched off does.
  void Drop();
  // Page scan always; inquiry scan (discoverable) on request.
  void SetDiscoverable(bool discoverable);

 private:
  struct TChannel {
    std::uint16_t Psm = 0;
    std::uint16_t LocalCid = 0;
    std::uint16_t RemoteCid = 0;
    bool OurConfigDone = false;
    bool TheirConfigDone = false;
    bool Announced = false;
    std::size_t PeerMtu = 672;
  };

  void Command(std::uint16_t opcode, std::span<const std::uint8_t> params);
  void CommandAndWait(std::uint16_t opcode, std::span<const std::uint8_t> params,
                      std::vector<std::uint8_t>* reply = nullptr);
  bool ReadPacket(std::vector<std::uint8_t>& packet);
  void HandlePacket(const std::vector<std::uint8_t>& packet);
  void HandleEvent(std::uint8_t code, std::span<const std::uint8_t> p);
  void HandleAcl(std::span<const std::uint8_t> packet);
  void HandleL2cap(std::uint16_t cid, std::span<const std::uint8_t> payload);
  void HandleSignal(std::uint8_t code, std::uint8_t ident, std::span<const std::uint8_t> data);
  void SendSignal(std::uint8_t code, std::uint8_t ident, std::span<const std::uint8_t> data);
  void SendFrame(std::uint16_t cid, std::span<const std::uint8_t> payload);
  void Configure(TChannel& channel);
  void MaybeOpen(TChannel& channel);
  void ConnectNext();
  TChannel* ByLocal(std::uint16_t cid);
  const TChannel* ByPsm(std::uint16_t psm) const;
  void Log(const std::string& line) const;
  void WriteAll(std::span<const std::uint8_t> bytes);

  int FFd = -1;
  THciEvents FEvents;
  THciSetup FSetup;
  TAddress FAddress{};
  std::size_t FAclMtu = 27;
  std::vector<std::uint8_t> FIn;                    // bytes read, not yet a whole packet
  std::vector<std::vector<std::uint8_t>> FPending;  // packets read while waiting for a reply
  std::optional<std::uint16_t> FHandle;
  std::optional<TAddress> FPeer;
  std::map<TAddress, std::array<std::uint8_t, 16>> FLinkKeys;
  std::vector<std::uint8_t> FReassembly;
  std::map<std::uint16_t, TChannel> FChannels;  // by local cid
  std::uint16_t FNextCid = 0x0040;
  std::uint8_t FNextIdent = 1;
  std::vector<std::uint16_t> FToConnect;  // channels to open after a page
  bool FConnecting = false;
  std::map<std::uint8_t, std::uint16_t> FConnectIdents;  // our connect request's ident: its psm
};

}  // namespace btremote

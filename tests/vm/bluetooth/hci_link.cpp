/*
 * Speaks HCI to an emulated controller over a Unix stream socket and runs a small L2CAP on top,
 * enough to accept or open SDP and HID channels. Setup comes first: it waits for replies and puts
 * other packets aside in FPending. Then the owner calls Process when the socket is readable: bytes
 * gather in FIn, whole packets go to HandleEvent or HandleAcl, and L2CAP frames end in
 * HandleSignal or the Data callback. FHandle is set while a link is up, FChannels holds its
 * channels by local CID, and FToConnect lists the PSMs still to open.
 */
#include "tests/vm/bluetooth/hci_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace btremote {
namespace {

// The first byte of each packet on the socket tells its kind, and with it where the length field
// is.
constexpr std::uint8_t kCommandPacket = 0x01;
constexpr std::uint8_t kAclPacket = 0x02;
constexpr std::uint8_t kEventPacket = 0x04;

// The group takes the top 6 bits and the command the low 10: Op(0x01, 0x0005) is 0x0405, the form
// in which a failed command appears in the log.
constexpr std::uint16_t Op(std::uint16_t ogf, std::uint16_t ocf) { return static_cast<std::uint16_t>(ogf << 10 | ocf); }
constexpr std::uint16_t kCreateConnection = Op(0x01, 0x0005);
constexpr std::uint16_t kDisconnect = Op(0x01, 0x0006);
constexpr std::uint16_t kAcceptConnection = Op(0x01, 0x0009);
constexpr std::uint16_t kLinkKeyReply = Op(0x01, 0x000B);
constexpr std::uint16_t kLinkKeyNegativeReply = Op(0x01, 0x000C);
constexpr std::uint16_t kPinCodeReply = Op(0x01, 0x000D);
constexpr std::uint16_t kReset = Op(0x03, 0x0003);
constexpr std::uint16_t kWriteLocalName = Op(0x03, 0x0013);
constexpr std::uint16_t kWriteScanEnable = Op(0x03, 0x001A);
constexpr std::uint16_t kWriteClassOfDevice = Op(0x03, 0x0024);
constexpr std::uint16_t kWriteExtendedInquiryResponse = Op(0x03, 0x0052);
constexpr std::uint16_t kWriteSimplePairingMode = Op(0x03, 0x0056);
constexpr std::uint16_t kReadBufferSize = Op(0x04, 0x0005);
constexpr std::uint16_t kReadAddress = Op(0x04, 0x0009);

constexpr std::uint16_t kSignallingCid = 0x0001;

// L2CAP signalling codes.
constexpr std::uint8_t kCommandReject = 0x01;
constexpr std::uint8_t kConnectionRequest = 0x02;
constexpr std::uint8_t kConnectionResponse = 0x03;
constexpr std::uint8_t kConfigureRequest = 0x04;
constexpr std::uint8_t kConfigureResponse = 0x05;
constexpr std::uint8_t kDisconnectionRequest = 0x06;
constexpr std::uint8_t kDisconnectionResponse = 0x07;
constexpr std::uint8_t kEchoRequest = 0x08;
constexpr std::uint8_t kEchoResponse = 0x09;
constexpr std::uint8_t kInformationRequest = 0x0A;
constexpr std::uint8_t kInformationResponse = 0x0B;

constexpr std::uint16_t kPsmNotSupported = 0x0002;

// Little-endian, as HCI and L2CAP fields are: bytes 34 12 give 0x1234. There is no bounds check,
// so callers test the size first.
std::uint16_t Get16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies six bytes in wire order, lowest byte first; the caller makes sure they are there.
TAddress AddressAt(std::span<const std::uint8_t> p, std::size_t at) {
  TAddress a{};
  std::memcpy(a.data(), p.data() + at, a.size());
  return a;
}

std::string Hex16(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

}  // namespace

// The address is stored lowest byte first, so it is printed from a[5] down to a[0]. The text is 17
// characters, and the buffer has one more for the terminator.
std::string Text(const TAddress& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
  return text;
}

THciLink::THciLink(const std::string& socketPath, THciEvents events) : FEvents(std::move(events)) {
  FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since the copy below takes the terminating zero
  // along.
  if (socketPath.size() >= sizeof address.sun_path) throw std::invalid_argument("socket path too long: " + socketPath);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  if (::connect(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(FFd);
    throw std::system_error(error, std::generic_category(), "cannot connect to " + socketPath);
  }
}

THciLink::~THciLink() { ::close(FFd); }

void THciLink::Log(const std::string& line) const {
  if (FEvents.Log) FEvents.Log(line);
}

// A stream socket may take only part of the bytes, so the loop goes on with what is left. A packet
// cut short would make the controller read the next one from the wrong place.
void THciLink::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(FFd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write to the controller");
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

// Sends without waiting for the outcome. The length field is a single byte, so params can be at
// most 255 bytes; the longest here is the local name with 248.
void THciLink::Command(std::uint16_t opcode, std::span<const std::uint8_t> params) {
  std::vector<std::uint8_t> packet{kCommandPacket};
  Put16(packet, opcode);
  packet.push_back(static_cast<std::uint8_t>(params.size()));
  packet.insert(packet.end(), params.begin(), params.end());
  WriteAll(packet);
}

// Used by Setup only, as it blocks until the controller answers this opcode. A failure status is
// logged and not thrown, so a caller that needs the data checks the reply's size. The reply begins
// with the status byte, which puts the data at index 1.
void THciLink::CommandAndWait(std::uint16_t opcode, std::span<const std::uint8_t> params,
                              std::vector<std::uint8_t>* reply) {
  Command(opcode, params);
  std::vector<std::uint8_t> packet;
  for (;;) {
    if (!ReadPacket(packet)) throw std::runtime_error("the controller closed its socket");
    // Command Complete: type, code, length, number of commands allowed, opcode at 4 and 5, then
    // the return parameters from 6.
    if (packet.size() >= 6 && packet[0] == kEventPacket && packet[1] == 0x0E && Get16(packet, 4) == opcode) {
      if (packet.size() > 6 && packet[6] != 0)
        Log("command " + Hex16(opcode) + " failed: status " + std::to_string(packet[6]));
      if (reply) reply->assign(packet.begin() + 6, packet.end());
      return;
    }
    // Command Status has its fields in another order: the status is at 3 and the opcode at 5 and
    // 6. It carries no return parameters, so reply stays untouched.
    if (packet.size() >= 7 && packet[0] == kEventPacket && packet[1] == 0x0F && Get16(packet, 5) == opcode) {
      if (packet[3] != 0) Log("command " + Hex16(opcode) + " failed: status " + std::to_string(packet[3]));
      return;
    }
    // Something else arrived while waiting, such as a host's page; Process handles it later, in
    // the order it came.
    FPending.push_back(packet);
  }
}

// One whole packet, blocking until it is there.
bool THciLink::ReadPacket(std::vector<std::uint8_t>& packet) {
  // Returns false only when the controller closes the socket. Bytes beyond the packet stay in FIn,
  // which Process goes on reading from, so nothing is lost between the two.
  for (;;) {
    std::size_t need = 0;
    if (!FIn.empty()) {
      // The length is known only once the header is in: 3 bytes for an event, 5 for ACL data. An
      // event starting 04 0E 04 needs 3 + 4 = 7 bytes; until the header is whole, need stays 0 and
      // more is read.
      if (FIn[0] == kEventPacket && FIn.size() >= 3) need = 3u + FIn[2];
      if (FIn[0] == kAclPacket && FIn.size() >= 5) need = 5u + Get16(FIn, 3);
      if (FIn[0] != kEventPacket && FIn[0] != kAclPacket)
        throw std::runtime_error("unknown packet type from the controller");
    }
    if (need > 0 && FIn.size() >= need) {
      packet.assign(FIn.begin(), FIn.begin() + static_cast<std::ptrdiff_t>(need));
      FIn.erase(FIn.begin(), FIn.begin() + static_cast<std::ptrdiff_t>(need));
      return true;
    }
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(FFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read from the controller");
    if (n == 0) return false;
    FIn.insert(FIn.end(), buffer, buffer + n);
  }
}

// Brings the controller from reset to discoverable. Reset goes first because it would undo the
// settings made after it, and the scan is enabled last so that no host finds the remote before its
// name and class are set.
void THciLink::Setup(const THciSetup& setup) {
  FSetup = setup;
  CommandAndWait(kReset, {});
  std::vector<std::uint8_t> reply;
  CommandAndWait(kReadAddress, {}, &reply);
  // One status byte and six address bytes.
  if (reply.size() < 7) throw std::runtime_error("the controller gave no address");
  FAddress = AddressAt(reply, 1);
  CommandAndWait(kReadBufferSize, {}, &reply);
  // A size of 0 is not taken over: SendFrame steps by FAclMtu and would never reach the end of a
  // frame.
  if (reply.size() >= 3 && Get16(reply, 1) > 0) FAclMtu = Get16(reply, 1);

  std::vector<std::uint8_t> name(248, 0);
  // The field is a fixed 248 bytes; copying at most 247 keeps a terminating zero.
  std::memcpy(name.data(), setup.Name.data(), std::min(setup.Name.size(), name.size() - 1));
  CommandAndWait(kWriteLocalName, name);
  // Three bytes, lowest first: 0x002504 goes out as 04 25 00.
  const std::uint8_t cod[3] = {static_cast<std::uint8_t>(setup.ClassOfDevice),
                               static_cast<std::uint8_t>(setup.ClassOfDevice >> 8),
                               static_cast<std::uint8_t>(setup.ClassOfDevice >> 16)};
  CommandAndWait(kWriteClassOfDevice, cod);
  // With Simple Pairing off, pairing falls back to the PIN, which HandleEvent answers.
  const std::uint8_t ssp = 0x00;
  CommandAndWait(kWriteSimplePairingMode, std::span(&ssp, 1));
  // The name in the extended inquiry response spares the host a name request.
  std::vector<std::uint8_t> eir(241, 0);
  // The 241 bytes are one FEC byte, left 0, and 240 of data. The name's length and type bytes take
  // two of those, which leaves 238. The length byte counts the type as well, hence length + 1.
  const std::size_t length = std::min<std::size_t>(setup.Name.size(), 238);
  eir[1] = static_cast<std::uint8_t>(length + 1);
  eir[2] = 0x09;  // complete local name
  std::memcpy(eir.data() + 3, setup.Name.data(), length);
  CommandAndWait(kWriteExtendedInquiryResponse, eir);
  SetDiscoverable(true);
}

void THciLink::SetDiscoverable(bool discoverable) {
  // 0x03 answers both inquiries and pages; 0x02 answers pages only, so a host that knows the
  // address can still connect.
  const std::uint8_t scan = discoverable ? 0x03 : 0x02;
  Command(kWriteScanEnable, std::span(&scan, 1));
}

// Call it when the descriptor is readable: it reads once, and that read blocks if nothing is
// there. One read may bring several packets or part of one; the rest stays in FIn for the next
// call. False means the controller closed the socket.
bool THciLink::Process() {
  std::vector<std::vector<std::uint8_t>> pending;
  // Swapped out first, so the packets put aside during Setup are handled once, and before anything
  // newer.
  pending.swap(FPending);
  for (const auto& packet : pending) HandlePacket(packet);
  std::uint8_t buffer[4096];
  const ssize_t n = ::read(FFd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n < 0) throw std::system_error(errno, std::generic_category(), "read from the controller");
  if (n == 0) return false;
  FIn.insert(FIn.end(), buffer, buffer + n);
  for (;;) {
    std::size_t need = 0;
    if (FIn.size() >= 3 && FIn[0] == kEventPacket) need = 3u + FIn[2];
    if (FIn.size() >= 5 && FIn[0] == kAclPacket) need = 5u + Get16(FIn, 3);
    if (need == 0 || FIn.size() < need) break;
    const std::vector<std::uint8_t> packet(FIn.begin(), FIn.begin() + static_cast<std::ptrdiff_t>(need));
    FIn.erase(FIn.begin(), FIn.begin() + static_cast<std::ptrdiff_t>(need));
    HandlePacket(packet);
  }
  return true;
}

void THciLink::HandlePacket(const std::vector<std::uint8_t>& packet) {
  if (packet[0] == kEventPacket) {
    // An event's parameters start after type, code and length. ACL data below loses only its type
    // byte, as HandleAcl needs the handle and flags.
    HandleEvent(packet[1], std::span(packet).subspan(3));
  } else if (packet[0] == kAclPacket) {
    HandleAcl(std::span(packet).subspan(1));
  }
}

// The parameters p start with the status in some events and with the peer's address in others, so
// the offsets differ by case. Events too short for their fields are dropped.
void THciLink::HandleEvent(std::uint8_t code, std::span<const std::uint8_t> p) {
  switch (code) {
    case 0x03: {  // Connection Complete
      if (p.size() < 11) return;
      const TAddress peer = AddressAt(p, 3);
      FConnecting = false;
      if (p[0] != 0) {
        Log("link to " + Text(peer) + " failed: status " + std::to_string(p[0]));
        // Without a link the PSMs waiting for it are given up, or they would be opened on some
        // later link.
        FToConnect.clear();
        return;
      }
      // The handle is 12 bits; SendFrame puts its packet flags in the bits above.
      FHandle = static_cast<std::uint16_t>(Get16(p, 1) & 0x0FFF);
      FPeer = peer;
      if (FEvents.LinkUp) FEvents.LinkUp(peer);
      // Does nothing when the host made the link, as the list is then empty; after Page it opens
      // the first channel.
      ConnectNext();
      return;
    }
    case 0x04: {  // Connection Request
      if (p.size() < 10) return;
      // The page is left without a reply, neither accepted nor rejected, so to the host the remote
      // seems silent.
      if (!FSetup.AnswerPages) {
        Log("no answer to a page from " + Text(AddressAt(p, 0)));
        return;
      }
      std::vector<std::uint8_t> params(p.begin(), p.begin() + 6);
      params.push_back(0x01);  // stays the peripheral
      Command(kAcceptConnection, params);
      return;
    }
    case 0x05: {  // Disconnection Complete
      if (p.size() < 4 || p[0] != 0) return;
      FHandle.reset();
      FReassembly.clear();
      // The PSMs are collected and the state cleared before any callback runs, so a callback that
      // asks Open gets false. Channels that never finished configuration were not announced and
      // are not reported closed. Link keys are kept, so the same host can reconnect without a PIN.
      std::vector<std::uint16_t> closed;
      for (const auto& [cid, channel] : FChannels) {
        if (channel.Announced) closed.push_back(channel.Psm);
      }
      FChannels.clear();
      FConnectIdents.clear();
      FToConnect.clear();
      for (const auto psm : closed) {
        if (FEvents.ChannelClosed) FEvents.ChannelClosed(psm);
      }
      if (FEvents.LinkDown) FEvents.LinkDown(p[3]);
      return;
    }
    case 0x06:  // Authentication Complete
      if (!p.empty())
        Log("authentication " + std::string(p[0] == 0 ? "done" : "failed: status " + std::to_string(p[0])));
      return;
    case 0x08:  // Encryption Change
      if (p.size() >= 4) Log("encryption " + std::string(p[3] ? "on" : "off"));
      return;
    case 0x16: {  // PIN Code Request
      if (p.size() < 6) return;
      const TAddress peer = AddressAt(p, 0);
      std::vector<std::uint8_t> pin = FSetup.Pin ? FSetup.Pin(peer) : std::vector<std::uint8_t>{};
      // The command has room for 16 PIN bytes and always takes all of them. A 6-byte PIN goes out
      // as the address, the length 6, the PIN and 10 zeros, 23 bytes in all.
      pin.resize(std::min<std::size_t>(pin.size(), 16));
      std::vector<std::uint8_t> params(p.begin(), p.begin() + 6);
      params.push_back(static_cast<std::uint8_t>(pin.size()));
      params.insert(params.end(), pin.begin(), pin.end());
      params.resize(6 + 1 + 16, 0);
      Log("pin request from " + Text(peer));
      Command(kPinCodeReply, params);
      return;
    }
    case 0x17: {  // Link Key Request
      if (p.size() < 6) return;
      const TAddress peer = AddressAt(p, 0);
      std::vector<std::uint8_t> params(p.begin(), p.begin() + 6);
      // A key from an earlier pairing is handed back; without one the negative reply makes the
      // controller go on to ask for a PIN.
      if (const auto key = FLinkKeys.find(peer); key != FLinkKeys.end()) {
        params.insert(params.end(), key->second.begin(), key->second.end());
        Command(kLinkKeyReply, params);
      } else {
        Command(kLinkKeyNegativeReply, params);
      }
      return;
    }
    case 0x18: {  // Link Key Notification
      if (p.size() < 22) return;
      std::array<std::uint8_t, 16> key{};
      std::memcpy(key.data(), p.data() + 6, key.size());
      // A new pairing with the same peer replaces the old key. The keys live in memory only, as
      // long as this object.
      FLinkKeys[AddressAt(p, 0)] = key;
      Log("paired with " + Text(AddressAt(p, 0)));
      return;
    }
    case 0x0F:  // Command Status
      if (p.size() >= 4 && p[0] != 0) {
        const std::uint16_t opcode = Get16(p, 2);
        Log("command " + Hex16(opcode) + " failed: status " + std::to_string(p[0]));
        // When paging is refused at this stage no Connection Complete follows, so the paging state
        // is cleared here; otherwise Page would return early from then on.
        if (opcode == kCreateConnection) {
          FConnecting = false;
          FToConnect.clear();
        }
      }
      return;
    default:
      return;
  }
}

// Joins ACL fragments into L2CAP frames. Each frame starts with its payload length and its CID, 4
// bytes that the length does not count.
void THciLink::HandleAcl(std::span<const std::uint8_t> packet) {
  if (packet.size() < 4) return;
  const std::uint16_t flags = Get16(packet, 0) >> 12;
  const auto data = packet.subspan(4);
  // The low two flag bits tell a first fragment from a continuation, which is 1. A handle field of
  // 0x2001 gives flags 2 and starts a frame; 0x1001 gives 1 and adds to it. A start throws away
  // any unfinished frame.
  const bool start = (flags & 0x3) != 0x1;
  if (start) FReassembly.clear();
  FReassembly.insert(FReassembly.end(), data.begin(), data.end());
  while (FReassembly.size() >= 4 && FReassembly.size() >= 4u + Get16(FReassembly, 0)) {
    const std::size_t length = Get16(FReassembly, 0);
    const std::uint16_t cid = Get16(FReassembly, 2);
    const std::vector<std::uint8_t> payload(FReassembly.begin() + 4,
                                            FReassembly.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    FReassembly.erase(FReassembly.begin(), FReassembly.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    HandleL2cap(cid, payload);
  }
}

void THciLink::HandleL2cap(std::uint16_t cid, std::span<const std::uint8_t> payload) {
  if (cid == kSignallingCid) {
    // One signalling frame may carry several commands, each with code, identifier and length. One
    // that claims more than is left ends the loop.
    while (payload.size() >= 4) {
      const std::size_t length = Get16(payload, 2);
      if (payload.size() < 4 + length) return;
      HandleSignal(payload[0], payload[1], payload.subspan(4, length));
      payload = payload.subspan(4 + length);
    }
    return;
  }
  // Data for an unknown CID, or for a channel not yet configured on both sides, is dropped.
  if (TChannel* channel = ByLocal(cid); channel && channel->Announced && FEvents.Data)
    FEvents.Data(channel->Psm, payload);
}

// Answers carry the request's ident, by which the host matches them. CIDs are named from the
// sender's side, so in the host's requests the destination is our local CID.
void THciLink::HandleSignal(std::uint8_t code, std::uint8_t ident, std::span<const std::uint8_t> d) {
  std::vector<std::uint8_t> out;
  switch (code) {
    case kConnectionRequest: {
      if (d.size() < 4) return;
      const std::uint16_t psm = Get16(d, 0);
      const std::uint16_t remote = Get16(d, 2);
      const bool served = psm == 0x0001 || psm == 0x0011 || psm == 0x0013;
      const std::uint16_t local = served ? FNextCid++ : 0;
      Put16(out, local);
      Put16(out, remote);
      Put16(out, served ? 0 : kPsmNotSupported);
      Put16(out, 0);
      // The response goes before our configuration request, because it tells the host which CID
      // the channel has on this side.
      SendSignal(kConnectionResponse, ident, out);
      if (!served) {
        Log("refused a channel to psm " + Hex16(psm));
        return;
      }
      TChannel& channel = FChannels[local];
      channel = TChannel{.Psm = psm, .LocalCid = local, .RemoteCid = remote};
      Configure(channel);
      return;
    }
    case kConnectionResponse: {
      if (d.size() < 8) return;
      const std::uint16_t remote = Get16(d, 0);
      const std::uint16_t local = Get16(d, 2);
      const std::uint16_t result = Get16(d, 4);
      TChannel* channel = ByLocal(local);
      if (!channel) return;
      // Only an interim answer; the entry stays until the final response comes.
      if (result == 0x0001) return;  // pending
      if (result != 0) {
        // Copied because erasing the channel leaves the pointer dangling.
        const std::uint16_t psm = channel->Psm;
        FChannels.erase(local);
        // One refusal ends the whole sequence: if control is refused, interrupt is not tried.
        FToConnect.clear();
        if (FEvents.ChannelRefused) FEvents.ChannelRefused(psm, result);
        return;
      }
      channel->RemoteCid = remote;
      Configure(*channel);
      return;
    }
    case kConfigureRequest: {
      if (d.size() < 4) return;
      TChannel* channel = ByLocal(Get16(d, 0));
      if (!channel) return;
      // Options: type, length, value; the MTU is type 1.
      for (std::size_t at = 4; at + 2 <= d.size(); at += 2u + d[at + 1]) {
        // The mask drops the hint bit from the type. Option bytes 01 02 A0 02 give an MTU of
        // 0x02A0, 672. Other options are stepped over by their length, and the response accepts
        // them all.
        if ((d[at] & 0x7F) == 0x01 && d[at + 1] == 2 && at + 4 <= d.size()) channel->PeerMtu = Get16(d, at + 2);
      }
      Put16(out, channel->RemoteCid);
      Put16(out, 0);
      Put16(out, 0);
      SendSignal(kConfigureResponse, ident, out);
      channel->TheirConfigDone = true;
      MaybeOpen(*channel);
      return;
    }
    case kConfigureResponse: {
      if (d.size() < 6) return;
      TChannel* channel = ByLocal(Get16(d, 0));
      if (!channel || Get16(d, 4) != 0) return;
      channel->OurConfigDone = true;
      MaybeOpen(*channel);
      return;
    }
    case kDisconnectionRequest: {
      if (d.size() < 4) return;
      const std::uint16_t local = Get16(d, 0);
      // The response repeats both CIDs as they came, even for a channel that is not known here.
      out.assign(d.begin(), d.begin() + 4);
      SendSignal(kDisconnectionResponse, ident, out);
      if (TChannel* channel = ByLocal(local)) {
        const std::uint16_t psm = channel->Psm;
        const bool announced = channel->Announced;
        FChannels.erase(local);
        if (announced && FEvents.ChannelClosed) FEvents.ChannelClosed(psm);
      }
      return;
    }
    case kDisconnectionResponse: {
      if (d.size() >= 4) FChannels.erase(Get16(d, 2));
      return;
    }
    case kEchoRequest:
      SendSignal(kEchoResponse, ident, d);
      return;
    case kInformationRequest: {
      if (d.size() < 2) return;
      const std::uint16_t type = Get16(d, 0);
      Put16(out, type);
      if (type == 0x0002) {  // extended features: none
        Put16(out, 0);
        out.insert(out.end(), {0, 0, 0, 0});
      } else if (type == 0x0003) {  // fixed channels: signalling only
        Put16(out, 0);
        out.insert(out.end(), {0x02, 0, 0, 0, 0, 0, 0, 0});
      } else {
        Put16(out, 1);  // not supported
      }
      SendSignal(kInformationResponse, ident, out);
      return;
    }
    case kCommandReject:
      Log("the host rejected a signal");
      return;
    default:
      return;
  }
}

// Sends flags 0 and no options, so the host may assume L2CAP's defaults for this side.
void THciLink::Configure(TChannel& channel) {
  std::vector<std::uint8_t> out;
  Put16(out, channel.RemoteCid);
  Put16(out, 0);
  SendSignal(kConfigureRequest, FNextIdent++, out);
}

// Called after either half of the configuration, which may finish in either order; the second one
// opens the channel. The Announced check keeps a later reconfiguration from reporting it again.
void THciLink::MaybeOpen(TChannel& channel) {
  if (channel.Announced || !channel.OurConfigDone || !channel.TheirConfigDone) return;
  channel.Announced = true;
  if (FEvents.ChannelOpen) FEvents.ChannelOpen(channel.Psm);
  // Channels are opened one after the other: with 0x11 and 0x13 listed, 0x13 is requested only
  // once 0x11 is open.
  if (!FToConnect.empty() && FToConnect.front() == channel.Psm) {
    FToConnect.erase(FToConnect.begin());
    ConnectNext();
  }
}

void THciLink::ConnectNext() {
  // Page can fill the list before there is a link; Connection Complete then calls this again.
  if (FToConnect.empty() || !FHandle) return;
  const std::uint16_t psm = FToConnect.front();
  const std::uint16_t local = FNextCid++;
  // The remote CID is unknown until the response, which finds this entry by the local one.
  FChannels[local] = TChannel{.Psm = psm, .LocalCid = local};
  std::vector<std::uint8_t> out;
  Put16(out, psm);
  Put16(out, local);
  SendSignal(kConnectionRequest, FNextIdent++, out);
}

void THciLink::SendSignal(std::uint8_t code, std::uint8_t ident, std::span<const std::uint8_t> data) {
  // Identifier 0 is not valid in L2CAP. Callers have already taken theirs and moved the counter
  // on, so this mends a wrapped counter for the next one.
  if (FNextIdent == 0) FNextIdent = 1;
  std::vector<std::uint8_t> out{code, ident};
  Put16(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  SendFrame(kSignallingCid, out);
}

void THciLink::SendFrame(std::uint16_t cid, std::span<const std::uint8_t> payload) {
  // Without a link the frame is dropped silently.
  if (!FHandle) return;
  std::vector<std::uint8_t> frame;
  Put16(frame, static_cast<std::uint16_t>(payload.size()));
  Put16(frame, cid);
  frame.insert(frame.end(), payload.begin(), payload.end());
  // In pieces the controller takes: the first starts the frame, the rest
  // continue it.
  for (std::size_t at = 0; at < frame.size(); at += FAclMtu) {
    const std::size_t length = std::min(FAclMtu, frame.size() - at);
    std::vector<std::uint8_t> packet{kAclPacket};
    // 0x2000 marks the first piece and 0x1000 a continuation. With an FAclMtu of 27, a payload of
    // 60 bytes makes a frame of 64, sent as 27, 27 and 10.
    Put16(packet, static_cast<std::uint16_t>(*FHandle | (at == 0 ? 0x2000 : 0x1000)));
    Put16(packet, static_cast<std::uint16_t>(length));
    packet.insert(packet.end(), frame.begin() + static_cast<std::ptrdiff_t>(at),
                  frame.begin() + static_cast<std::ptrdiff_t>(at + length));
    WriteAll(packet);
  }
}

// True only once both sides are configured; a channel still being set up counts as closed.
bool THciLink::Open(std::uint16_t psm) const {
  const TChannel* channel = ByPsm(psm);
  return channel && channel->Announced;
}

// Gives 0 when there is no channel for the PSM.
std::size_t THciLink::PeerMtu(std::uint16_t psm) const {
  const TChannel* channel = ByPsm(psm);
  return channel ? channel->PeerMtu : 0;
}

bool THciLink::Send(std::uint16_t psm, std::span<const std::uint8_t> payload) {
  const TChannel* channel = ByPsm(psm);
  if (!channel || !channel->Announced) return false;
  SendFrame(channel->RemoteCid, payload);
  return true;
}

// On a link that is already up, the channels are opened there and peer is not looked at. While a
// page is under way only the list is replaced. Otherwise the channels follow when Connection
// Complete arrives.
void THciLink::Page(const TAddress& peer, std::vector<std::uint16_t> psms) {
  FToConnect = std::move(psms);
  if (FHandle) {
    ConnectNext();
    return;
  }
  if (FConnecting) return;
  FConnecting = true;
  std::vector<std::uint8_t> params(peer.begin(), peer.end());
  Put16(params, 0xCC18);   // packet types DM1 to DH5
  params.push_back(0x01);  // page scan repetition mode R1
  params.push_back(0x00);
  Put16(params, 0x0000);   // clock offset
  params.push_back(0x01);  // role switch allowed
  Command(kCreateConnection, params);
}

// Only asks for the disconnection. The handle and channels stay until Disconnection Complete comes
// through Process, which also makes the callbacks, so Open may still be true right after this.
void THciLink::Drop() {
  if (!FHandle) return;
  std::vector<std::uint8_t> params;
  Put16(params, *FHandle);
  params.push_back(0x15);  // remote device terminated: power off
  Command(kDisconnect, params);
}

THciLink::TChannel* THciLink::ByLocal(std::uint16_t cid) {
  const auto found = FChannels.find(cid);
  return found == FChannels.end() ? nullptr : &found->second;
}

// Channels are keyed by local CID, so finding one by PSM takes a walk through them. It may return
// one that is not open yet, which is why Open and Send check Announced.
const THciLink::TChannel* THciLink::ByPsm(std::uint16_t psm) const {
  for (const auto& [cid, channel] : FChannels) {
    if (channel.Psm == psm) return &channel;
  }
  return nullptr;
}

}  // namespace btremote

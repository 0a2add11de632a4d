/*
 * Holds two service records as encoded bytes, built once in the constructor, and answers request
 * PDUs from them. The builders in sdp return finished elements, so they nest, and Sequence adds up
 * its items before it writes its own header. Requests go the other way: Parse splits off one
 * element at a time as a view into the input, and a nullopt from it or from the helpers on top of
 * it ends as an error response. For the two attribute requests Answer encodes the full answer
 * afresh each time, then cuts out the piece the continuation asks for. Nothing is kept between
 * requests, so a client has to repeat pattern and ids with every continuation.
 */
#include "tests/vm/bluetooth/sdp_server.h"

#include <algorithm>
#include <array>
#include <optional>

namespace btremote {
namespace sdp {
namespace {

// SDP numbers go out most significant byte first; Number reads them back the same way.
void Put16(TBytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Put32(TBytes& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v));
}

// A header of type `type` (the upper five bits) with a length that follows.
TBytes WithLength(std::uint8_t type, std::size_t length) {
  // The low three bits of the header tell how the length is stored: 5 means one byte follows, 6
  // means two. A sequence (type 6) of 3 bytes starts 35 03, one of 300 bytes starts 36 01 2C. Two
  // bytes reach up to 65535, which callers have to stay within.
  TBytes out;
  if (length < 0x100) {
    out.push_back(static_cast<std::uint8_t>(type << 3 | 5));
    out.push_back(static_cast<std::uint8_t>(length));
  } else {
    out.push_back(static_cast<std::uint8_t>(type << 3 | 6));
    Put16(out, static_cast<std::uint16_t>(length));
  }
  return out;
}

}  // namespace

// In these fixed headers the low three bits are the power of two of the payload size: 0x08, 0x09
// and 0x0A are type 1 with 1, 2 and 4 bytes, 0x19 is type 3 (UUID) with 2 bytes, 0x28 is type 5
// (boolean) with 1 byte.
TBytes Uint8(std::uint8_t v) { return {0x08, v}; }
TBytes Uint16(std::uint16_t v) {
  TBytes out{0x09};
  Put16(out, v);
  return out;
}
TBytes Uint32(std::uint32_t v) {
  TBytes out{0x0A};
  Put32(out, v);
  return out;
}
TBytes Uuid16(std::uint16_t v) {
  TBytes out{0x19};
  Put16(out, v);
  return out;
}
TBytes Bool(bool v) { return {0x28, static_cast<std::uint8_t>(v ? 1 : 0)}; }
TBytes Text(std::span<const std::uint8_t> bytes) {
  TBytes out = WithLength(4, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}
TBytes Text(const std::string& text) {
  return Text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
TBytes Sequence(const std::vector<TBytes>& items) {
  // The header's own size depends on the payload's length, so the items are summed before anything
  // is written. No items gives 35 00, a valid empty sequence.
  std::size_t length = 0;
  for (const auto& item : items) length += item.size();
  TBytes out = WithLength(6, length);
  for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}
TBytes Sequence(std::initializer_list<TBytes> items) { return Sequence(std::vector<TBytes>(items)); }

}  // namespace sdp

namespace {

using namespace sdp;

constexpr std::uint16_t kL2cap = 0x0100;
constexpr std::uint16_t kHidp = 0x0011;
constexpr std::uint16_t kSdpProtocol = 0x0001;
constexpr std::uint16_t kHidService = 0x1124;
constexpr std::uint16_t kPnpService = 0x1200;
constexpr std::uint16_t kPublicBrowseGroup = 0x1002;

// The Bluetooth base UUID, into which 16- and 32-bit UUIDs expand.
using TUuid = std::array<std::uint8_t, 16>;
constexpr TUuid kBase{0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

// One parsed data element: its type and its payload.
struct TElement {
  // Data points into the bytes given to Parse, so an element must not outlive them.
  std::uint8_t Type = 0;
  std::span<const std::uint8_t> Data;
  std::size_t Size = 0;  // header and payload
};

// Reads the element at the front of `in` and ignores what follows it; nullopt when the input is
// empty or ends before the element does. For 35 03 19 11 24 the type is 6, the length 3 and Size
// 5.
std::optional<TElement> Parse(std::span<const std::uint8_t> in) {
  if (in.empty()) return std::nullopt;
  const std::uint8_t type = in[0] >> 3;
  const std::uint8_t index = in[0] & 7;
  std::size_t header = 1;
  std::size_t length = 0;
  // Type 0 (nil) has no payload, whatever its size bits say; without this case its index 0 would
  // claim one byte.
  if (type == 0) {
    length = 0;
  } else if (index < 5) {
    length = std::size_t{1} << index;
  } else {
    // Index 5, 6 or 7 puts the length into the next 1, 2 or 4 bytes.
    const std::size_t bytes = std::size_t{1} << (index - 5);
    if (in.size() < 1 + bytes || bytes > 4) return std::nullopt;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | in[1 + i];
    header += bytes;
  }
  if (in.size() < header + length) return std::nullopt;
  return TElement{type, in.subspan(header, length), header + length};
}

// Splits a sequence's payload into its direct children, without descending into them. One
// malformed child fails the whole list. Size is at least 1, so each round shortens the rest and
// the loop ends.
std::optional<std::vector<TElement>> Items(std::span<const std::uint8_t> sequence) {
  std::vector<TElement> items;
  while (!sequence.empty()) {
    const auto item = Parse(sequence);
    if (!item) return std::nullopt;
    items.push_back(*item);
    sequence = sequence.subspan(item->Size);
  }
  return items;
}

// Brings every UUID to 16 bytes so that short and long forms compare equal. A short one is
// right-aligned in the first four bytes of the base: 0x1124 lands at offsets 2 and 3 and gives 00
// 00 11 24 00 00 10 00 and so on.
std::optional<TUuid> UuidOf(const TElement& e) {
  if (e.Type != 3) return std::nullopt;
  TUuid uuid = kBase;
  if (e.Data.size() == 2 || e.Data.size() == 4) {
    std::copy(e.Data.begin(), e.Data.end(), uuid.begin() + static_cast<std::ptrdiff_t>(4 - e.Data.size()));
    return uuid;
  }
  if (e.Data.size() == 16) {
    std::copy(e.Data.begin(), e.Data.end(), uuid.begin());
    return uuid;
  }
  return std::nullopt;
}

void CollectUuids(std::span<const std::uint8_t> encoded, std::vector<TUuid>& out) {
  while (!encoded.empty()) {
    const auto e = Parse(encoded);
    if (!e) return;
    if (const auto uuid = UuidOf(*e)) out.push_back(*uuid);
    // Sequences and alternatives (types 6 and 7) hold further elements, so UUIDs at any depth are
    // gathered. Only the server's own record values come through here, so the nesting is as deep
    // as the constructor makes it.
    if (e->Type == 6 || e->Type == 7) CollectUuids(e->Data, out);
    encoded = encoded.subspan(e->Size);
  }
}

// Big-endian; callers pass at most four bytes, more would push the first ones out of the result.
std::uint32_t Number(std::span<const std::uint8_t> bytes) {
  std::uint32_t v = 0;
  for (const auto b : bytes) v = v << 8 | b;
  return v;
}

constexpr std::uint8_t kErrorResponse = 0x01;
constexpr std::uint16_t kInvalidHandle = 0x0002;
constexpr std::uint16_t kInvalidSyntax = 0x0003;
constexpr std::uint16_t kInvalidContinuation = 0x0005;

// The header is five bytes: id, transaction, and the length of the parameters alone. The
// transaction repeats the request's so that the client can pair them.
TBytes Pdu(std::uint8_t id, std::uint16_t transaction, const TBytes& parameters) {
  TBytes out{id, static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction)};
  out.push_back(static_cast<std::uint8_t>(parameters.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(parameters.size()));
  out.insert(out.end(), parameters.begin(), parameters.end());
  return out;
}

TBytes Error(std::uint16_t transaction, std::uint16_t code) {
  return Pdu(kErrorResponse, transaction, {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)});
}

// The attribute id ranges of an AttributeIDList.
std::optional<std::vector<std::pair<std::uint16_t, std::uint16_t>>> Ranges(const TElement& list) {
  // A 2-byte integer names one id, a 4-byte one a range with both ends included: 0x02010202 is
  // 0x0201 to 0x0202. Other sizes and types fail the list. An empty list is accepted and selects
  // no attributes.
  if (list.Type != 6) return std::nullopt;
  const auto items = Items(list.Data);
  if (!items) return std::nullopt;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges;
  for (const auto& item : *items) {
    if (item.Type != 1) return std::nullopt;
    if (item.Data.size() == 2) {
      const auto id = static_cast<std::uint16_t>(Number(item.Data));
      ranges.emplace_back(id, id);
    } else if (item.Data.size() == 4) {
      ranges.emplace_back(static_cast<std::uint16_t>(Number(item.Data.first(2))),
                          static_cast<std::uint16_t>(Number(item.Data.subspan(2))));
    } else {
      return std::nullopt;
    }
  }
  return ranges;
}

}  // namespace

TSdpServer::TSdpServer(const TSdpRecords& r) {
  // Both records carry this group, so a search for it finds the two of them.
  const TBytes browse = Sequence({Uuid16(kPublicBrowseGroup)});
  // Attributes are sent in the order they stand here, so ids must stay ascending. The handle
  // appears twice, as the lookup key and inside attribute 0x0000, and both must agree. Attribute
  // 0x000D needs one more level of Sequence than 0x0004, as it is a list of protocol stacks.
  FRecords.push_back(TRecord{
      0x00010000,
      {
          {0x0000, Uint32(0x00010000)},
          {0x0001, Sequence({Uuid16(kHidService)})},
          {0x0004, Sequence({Sequence({Uuid16(kL2cap), Uint16(0x0011)}), Sequence({Uuid16(kHidp)})})},
          {0x0005, browse},
          {0x0006, Sequence({Uint16(0x656E), Uint16(0x006A), Uint16(0x0100)})},
          {0x0009, Sequence({Sequence({Uuid16(kHidService), Uint16(0x0100)})})},
          {0x000D, Sequence({Sequence({Sequence({Uuid16(kL2cap), Uint16(0x0013)}), Sequence({Uuid16(kHidp)})})})},
          {0x0100, Text(r.Name)},
          {0x0101, Text(r.Name)},
          {0x0102, Text(std::string("Nintendo"))},
          {0x0200, Uint16(0x0100)},
          {0x0201, Uint16(0x0111)},
          {0x0202, Uint8(0x04)},
          {0x0203, Uint8(0x33)},
          {0x0204, Bool(false)},
          {0x0205, Bool(true)},
          {0x0206, Sequence({Sequence({Uint8(0x22), Text(r.ReportDescriptor)})})},
          {0x0207, Sequence({Sequence({Uint16(0x0409), Uint16(0x0100)})})},
          {0x0208, Bool(false)},
          {0x0209, Bool(true)},
          {0x020A, Bool(true)},
          {0x020B, Uint16(0x0100)},
          {0x020C, Uint16(0x0C80)},
          {0x020D, Bool(false)},
          {0x020E, Bool(false)},
      }});
  // Ids from 0x0200 on depend on the service: 0x0201 holds the vendor here but a different value
  // in the HID record.
  FRecords.push_back(
      TRecord{0x00010001,
              {
                  {0x0000, Uint32(0x00010001)},
                  {0x0001, Sequence({Uuid16(kPnpService)})},
                  {0x0004, Sequence({Sequence({Uuid16(kL2cap), Uint16(0x0001)}), Sequence({Uuid16(kSdpProtocol)})})},
                  {0x0005, browse},
                  {0x0009, Sequence({Sequence({Uuid16(kPnpService), Uint16(0x0100)})})},
                  {0x0200, Uint16(0x0100)},
                  {0x0201, Uint16(r.Vendor)},
                  {0x0202, Uint16(r.Product)},
                  {0x0203, Uint16(0x0600)},
                  {0x0204, Bool(true)},
                  {0x0205, Uint16(0x0002)},
              }});
}

TBytes TSdpServer::Answer(std::span<const std::uint8_t> request, std::size_t mtu) const {
  // Too short to hold a transaction id, so the error carries 0.
  if (request.size() < 5) return Error(0, kInvalidSyntax);
  const std::uint8_t id = request[0];
  const auto transaction = static_cast<std::uint16_t>(request[1] << 8 | request[2]);
  std::span<const std::uint8_t> p = request.subspan(5);
  if (p.size() != Number(request.subspan(3, 2))) return Error(transaction, kInvalidSyntax);

  // Which records a search pattern finds.
  const auto search = [this](const TElement& pattern) -> std::optional<std::vector<const TRecord*>> {
    if (pattern.Type != 6) return std::nullopt;
    const auto items = Items(pattern.Data);
    if (!items || items->empty()) return std::nullopt;
    std::vector<const TRecord*> found;
    for (const auto& record : FRecords) {
      std::vector<TUuid> uuids;
      for (const auto& [attribute, value] : record.Attributes) CollectUuids(value, uuids);
      // A record matches when each UUID of the pattern occurs somewhere in its attributes. An item
      // that is not a UUID matches no record, which leads to an empty result, not an error.
      const bool all = std::ranges::all_of(*items, [&uuids](const TElement& e) {
        const auto uuid = UuidOf(e);
        return uuid && std::ranges::find(uuids, *uuid) != uuids.end();
      });
      if (all) found.push_back(&record);
    }
    return found;
  };
  const auto attributes = [](const TRecord& record,
                             const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges) {
    std::vector<TBytes> items;
    for (const auto& [attribute, value] : record.Attributes) {
      const bool wanted =
          std::ranges::any_of(ranges, [a = attribute](const auto& r) { return a >= r.first && a <= r.second; });
      if (!wanted) continue;
      items.push_back(Uint16(attribute));
      items.push_back(value);
    }
    return Sequence(items);
  };
  // The answer's bytes from the continuation's offset on, as many as fit.
  const auto part = [&](std::uint8_t responseId, const TBytes& whole, std::size_t maxCount,
                        std::span<const std::uint8_t> continuation) -> TBytes {
    std::size_t offset = 0;
    // A leading 0, or no continuation at all, starts from the beginning. Otherwise the state is
    // the one written below: the length 2, then the offset in two bytes.
    if (continuation.empty() || continuation[0] == 0) {
      offset = 0;
    } else if (continuation[0] == 2 && continuation.size() == 3) {
      offset = Number(continuation.subspan(1, 2));
      if (offset >= whole.size()) return Error(transaction, kInvalidContinuation);
    } else {
      return Error(transaction, kInvalidContinuation);
    }
    // PDU header 5, byte count 2, continuation up to 3.
    const std::size_t room = std::min(maxCount, mtu > 10 ? mtu - 10 : std::size_t{1});
    const std::size_t count = std::min(room, whole.size() - offset);
    TBytes out{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(offset),
               whole.begin() + static_cast<std::ptrdiff_t>(offset + count));
    // The next offset becomes the client's continuation: after the first 7 bytes of a longer
    // answer it is 02 00 07. A single 0 marks the last part.
    if (offset + count < whole.size()) {
      out.push_back(2);
      out.push_back(static_cast<std::uint8_t>((offset + count) >> 8));
      out.push_back(static_cast<std::uint8_t>(offset + count));
    } else {
      out.push_back(0);
    }
    return Pdu(responseId, transaction, out);
  };

  switch (id) {
    case 0x02: {  // ServiceSearchRequest
      const auto pattern = Parse(p);
      // After the pattern come two bytes of maximum count and at least one of continuation.
      if (!pattern || p.size() < pattern->Size + 3) return Error(transaction, kInvalidSyntax);
      const auto found = search(*pattern);
      if (!found) return Error(transaction, kInvalidSyntax);
      const std::size_t max = Number(p.subspan(pattern->Size, 2));
      const std::size_t count = std::min(max, found->size());
      // Total and current count are equal because all handles go into this one PDU.
      TBytes out{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                 static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t h = (*found)[i]->Handle;
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(h >> shift));
      }
      out.push_back(0);
      return Pdu(0x03, transaction, out);
    }
    case 0x04: {  // ServiceAttributeRequest
      if (p.size() < 6) return Error(transaction, kInvalidSyntax);
      const std::uint32_t handle = Number(p.first(4));
      const std::size_t max = Number(p.subspan(4, 2));
      const auto list = Parse(p.subspan(6));
      if (!list) return Error(transaction, kInvalidSyntax);
      const auto ranges = Ranges(*list);
      // Seven is the smallest byte count a client may ask for.
      if (!ranges || max < 7) return Error(transaction, kInvalidSyntax);
      const auto record = std::ranges::find(FRecords, handle, &TRecord::Handle);
      // Looked up after the parsing, so a malformed request with an unknown handle reports the
      // syntax error.
      if (record == FRecords.end()) return Error(transaction, kInvalidHandle);
      return part(0x05, attributes(*record, *ranges), max, p.subspan(6 + list->Size));
    }
    case 0x06: {  // ServiceSearchAttributeRequest
      const auto pattern = Parse(p);
      if (!pattern || p.size() < pattern->Size + 2) return Error(transaction, kInvalidSyntax);
      const auto found = search(*pattern);
      const std::size_t max = Number(p.subspan(pattern->Size, 2));
      const auto rest = p.subspan(pattern->Size + 2);
      const auto list = Parse(rest);
      if (!found || !list) return Error(transaction, kInvalidSyntax);
      const auto ranges = Ranges(*list);
      if (!ranges || max < 7) return Error(transaction, kInvalidSyntax);
      std::vector<TBytes> lists;
      // One attribute list per matching record. No match gives an empty outer sequence, not an
      // error.
      for (const TRecord* record : *found) lists.push_back(attributes(*record, *ranges));
      return part(0x07, Sequence(lists), max, rest.subspan(list->Size));
    }
    default:
      return Error(transaction, kInvalidSyntax);
  }
}

}  // namespace btremote

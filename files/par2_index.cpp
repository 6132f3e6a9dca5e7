#include "files/par2_index.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace linkweft {

namespace {

constexpr std::string_view magic{"PAR2\0PKT", 8};
constexpr std::string_view main_type{"PAR 2.0\0Main\0\0\0\0", 16};
constexpr std::string_view file_description_type{"PAR 2.0\0FileDesc", 16};
constexpr std::string_view slice_checksum_type{"PAR 2.0\0IFSC\0\0\0\0", 16};
constexpr std::string_view recovery_slice_type{"PAR 2.0\0RecvSlic", 16};

constexpr std::size_t id_size = 16;
constexpr std::size_t md5_size = 16;
constexpr std::size_t slice_entry_size = md5_size + 4;

std::uint64_t little_endian(std::span<const char> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i - 1]);
  return value;
}

std::string_view as_text(std::span<const char> bytes) { return std::string_view(bytes.data(), bytes.size()); }

std::string hex_of(std::span<const char> bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out += digits[value >> 4];
    out += digits[value & 0x0F];
  }
  return out;
}

Par2Id id_of(std::span<const char> bytes) {
  Par2Id id{};
  std::copy_n(reinterpret_cast<const unsigned char*>(bytes.data()), id.size(), id.begin());
  return id;
}

// A CRC-32 stored little-endian, as 8 hex digits most significant first.
std::string crc_hex(std::span<const char> bytes) {
  const auto value = static_cast<std::uint32_t>(little_endian(bytes));
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7, shift = 0; i >= 0; --i, shift += 4) out[static_cast<std::size_t>(i)] = digits[(value >> shift) & 0xF];
  return out;
}

struct Packet {
  Par2Id set_id;
  std::string_view type;
  std::span<const char> body;
  std::uint64_t offset;  // of its header
};

}  // namespace

std::optional<Par2Header> par2_header(std::span<const char> bytes) {
  if (bytes.size() < par2_header_size || as_text(bytes.first(magic.size())) != magic) return std::nullopt;
  Par2Header header;
  header.length = little_endian(bytes.subspan(8, 8));
  if (header.length < par2_header_size || header.length % 4 != 0) return std::nullopt;
  header.set_id = id_of(bytes.subspan(32, id_size));
  header.recovery_slice = as_text(bytes.subspan(48, 16)) == recovery_slice_type;
  return header;
}

namespace {

// The packets of `bytes` whose MD5 proves them whole, in order; a stretch
// that is no packet is passed over, four bytes at a time, as a damaged
// one may be.
std::vector<Packet> whole_packets(std::span<const char> bytes, const Md5Of& md5_of) {
  std::vector<Packet> packets;
  for (std::size_t at = 0; at + par2_header_size <= bytes.size();) {
    const std::optional<Par2Header> header = par2_header(bytes.subspan(at, par2_header_size));
    if (!header || header->length > bytes.size() - at) {
      at += 4;
      continue;
    }
    const std::span<const char> packet = bytes.subspan(at, header->length);
    if (md5_of(packet.subspan(32)) == hex_of(packet.subspan(16, md5_size))) {
      packets.push_back(Packet{header->set_id, as_text(packet.subspan(48, 16)), packet.subspan(par2_header_size), at});
    }
    at += header->length;
  }
  return packets;
}

Par2File file_of(std::span<const char> description) {
  // The name is padded with zeros to a multiple of 4 bytes.
  std::string_view name = as_text(description.subspan(56));
  name = name.substr(0, name.find('\0'));
  return Par2File{id_of(description.first(id_size)),
                  std::string(name),
                  little_endian(description.subspan(48, 8)),
                  hex_of(description.subspan(id_size, md5_size)),
                  {}};
}

std::vector<Par2Slice> slices_of(std::span<const char> checksums) {
  std::vector<Par2Slice> slices;
  for (std::size_t at = id_size; at + slice_entry_size <= checksums.size(); at += slice_entry_size) {
    slices.push_back(Par2Slice{hex_of(checksums.subspan(at, md5_size)), crc_hex(checksums.subspan(at + md5_size, 4))});
  }
  return slices;
}

}  // namespace

std::uint32_t par2_exponent(std::span<const char> body) {
  return static_cast<std::uint32_t>(little_endian(body.first(par2_exponent_size)));
}

std::optional<Par2Index> read_par2_index(std::span<const char> bytes, const Md5Of& md5_of) {
  const std::vector<Packet> packets = whole_packets(bytes, md5_of);
  const auto main = std::find_if(packets.begin(), packets.end(), [](const Packet& p) { return p.type == main_type; });
  if (main == packets.end() || main->body.size() < 12) return std::nullopt;
  Par2Index index;
  index.set_id = main->set_id;
  index.slice_size = little_endian(main->body.first(8));
  // A slice is a whole number of the 4-byte units packets are made of.
  if (index.slice_size == 0 || index.slice_size % 4 != 0) return std::nullopt;
  const std::uint64_t covered = little_endian(main->body.subspan(8, 4));
  for (std::uint64_t i = 0; i < covered && 12 + (i + 1) * id_size <= main->body.size(); ++i) {
    index.recovery_set.push_back(id_of(main->body.subspan(12 + i * id_size, id_size)));
  }
  std::map<Par2Id, Par2File> described;
  std::map<Par2Id, std::vector<Par2Slice>> sliced;
  for (const Packet& packet : packets) {
    if (packet.set_id != index.set_id) continue;
    if (packet.type == recovery_slice_type) {
      ++index.recovery_slices;
      if (packet.body.size() == par2_exponent_size + index.slice_size) {
        index.recovery_packets.emplace_back(par2_exponent(packet.body), packet.offset);
      }
    }
    if (packet.type == file_description_type && packet.body.size() >= 56) {
      described[id_of(packet.body.first(id_size))] = file_of(packet.body);
    }
    if (packet.type == slice_checksum_type && packet.body.size() >= id_size) {
      sliced[id_of(packet.body.first(id_size))] = slices_of(packet.body);
    }
  }
  for (auto& [id, file] : described) {
    if (const auto slices = sliced.find(id); slices != sliced.end()) file.slices = std::move(slices->second);
    index.files.push_back(std::move(file));
  }
  return index;
}

}  // namespace linkweft

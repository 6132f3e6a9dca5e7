#pragma once
// What a PAR2 set says of the files it covers, read from its packets as the
// PAR 2.0 format lays them out (all numbers little-endian): every packet a
// 64-byte header ("PAR2\0PKT", its length, the MD5 of the rest of it from
// the set's id on, the set's id, its type) and a body. Read here: the Main
// packet (the slice size), each File Description (a file's name, length and
// MD5), each Input File Slice Checksum packet (the MD5 and CRC-32 of each
// slice of a file, the last one padded with zeros to the slice size) and the
// Recovery Slice packets (an exponent, then a slice of recovery data).
// Pure: the bytes come from the caller, which also computes the MD5s that
// prove each packet whole.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace linkweft {

inline constexpr std::size_t par2_header_size = 64;

using Par2Id = std::array<unsigned char, 16>;

// A packet's header.
struct Par2Header {
  std::uint64_t length = 0;  // the whole packet's, header included
  Par2Id set_id{};
  bool recovery_slice = false;  // its type
};

// A Recovery Slice packet's body: its exponent, then its data.
inline constexpr std::size_t par2_exponent_size = 4;

// The header that `bytes` (64 of them) hold; nothing when they are none.
std::optional<Par2Header> par2_header(std::span<const char> bytes);

struct Par2Slice {
  std::string md5;    // lower-case hex
  std::string crc32;  // lower-case hex, most significant digit first
};

struct Par2File {
  Par2Id id{};
  std::string name;
  std::uint64_t length = 0;
  std::string md5;  // lower-case hex
  std::vector<Par2Slice> slices;
};

struct Par2Index {
  Par2Id set_id{};
  std::uint64_t slice_size = 0;
  // The files recovery covers, as the Main packet orders them: their input
  // slices are numbered in this order, file after file.
  std::vector<Par2Id> recovery_set;
  std::vector<Par2File> files;  // those whose description was read
  std::size_t recovery_slices = 0;
  // The exponents of the index's own whole Recovery Slice packets, and
  // where each packet begins in it.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> recovery_packets;
};

// The exponent a Recovery Slice packet's body begins with.
std::uint32_t par2_exponent(std::span<const char> body);

// The MD5, in lower-case hex, of bytes: the caller's digest.
using Md5Of = std::function<std::string(std::span<const char>)>;

// The set that the packets in `bytes` (a whole file of them) describe;
// a packet whose MD5 is wrong is passed over, as a damaged one. Nothing
// when no Main packet is whole.
std::optional<Par2Index> read_par2_index(std::span<const char> bytes, const Md5Of& md5_of);

}  // namespace linkweft

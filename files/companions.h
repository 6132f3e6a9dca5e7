#pragma once
// The checksum files that come beside a split file's parts, and what their
// lines say. Pure: the caller finds a file and hands its bytes over, piece
// by piece; a file of any size is read as a stream.
//
// For a file named "film.mkv" they are, in the order they are looked for:
// film.mkv followed by each ending of each kind of digest_kinds.h
// ("film.mkv.sha256", ".sha256sum", ".sha256.txt", ".sha512", ... ".b3"),
// then film.mkv.sfv, film.mkv.crc and film.mkv.par2 (par2_index.h); then the
// lists over its directory that name it (SHA256SUMS, MD5SUMS, B2SUMS,
// SHASUMS256.txt, checksums.txt, x_checksums.txt, x-CHECKSUM, ...).
//
// The forms of their lines:
//   "digest  name", "digest *name" as sha256sum and its kin write them, and
//       "\digest  name" with "\\" and "\n" standing for a backslash and a
//       line feed in the name;
//   "SHA256 (name) = digest" as the BSD tools (and --tag) write them, and
//       "SHA256(name)= digest" as openssl does;
//   "name: 2F9E1D8C 4A..." as gpg --print-md writes them, the digest in
//       groups of hex digits over one line or more;
//   a digest alone, for the file the checksum file is named for;
//   "name crc" in an .sfv, ";" starting a comment;
//   "filename=", "size=" and "crc32=" lines in a .crc.
// Lines may end with CR LF, text may be signed as gpg --clearsign writes it
// (only the signed text is read; the signature is not checked), and a byte
// order mark may come first.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/digest_kinds.h"

namespace linkweft {

// How a checksum file's lines are written.
enum class ChecksumForm { sums, sfv, crc, par2 };

struct CompanionName {
  ChecksumForm form;
  // The kind its name says it holds; nothing for a list of any kind.
  std::optional<DigestKind> kind;
  std::string name;
};

// The checksum files that may stand for `file_name` (a name's last
// component) alone, in the order they are looked for.
std::vector<CompanionName> companion_names(std::string_view file_name);

// What the directory entry `entry` is as a list over its directory:
// nothing when it is none.
std::optional<CompanionName> directory_list(std::string_view entry);

// One line's digest of one file.
struct ChecksumLine {
  std::string name;  // as the line writes it; empty for a digest alone
  DigestKind kind;
  std::string digest;  // as written, in its case
  std::optional<std::uint64_t> size;
};

// A checksum file's text taken piece by piece.
class ChecksumReader {
 public:
  // Lines of `form`, of `kind` where the file's name says it (else each
  // line's tag or length tells); of those, only the lines whose name
  // `wanted` takes are kept, so that a list of any length is read in
  // bounded memory.
  ChecksumReader(ChecksumForm form, std::optional<DigestKind> kind, std::function<bool(std::string_view)> wanted);

  void add(std::string_view bytes);

  struct Result {
    std::vector<ChecksumLine> lines;
    // Whether it is a checksum file at all: some line understood, and no
    // field that must be a number or a digest broken.
    bool readable = false;
  };
  // After the last piece.
  Result finish();

 private:
  void take_line(std::string_view line);
  // The line as the signed text holds it; nothing for the armour and the
  // signature around it.
  std::optional<std::string_view> signed_text(std::string_view line);
  void take_sums_line(std::string_view line);
  void take_sfv_line(std::string_view line);
  void take_crc_line(std::string_view line);
  void keep(ChecksumLine line);
  void end_grouped();

  ChecksumForm form_;
  std::optional<DigestKind> kind_;
  std::function<bool(std::string_view)> wanted_;
  std::string partial_;  // a line not yet ended
  bool first_line_ = true;
  enum class Signed { not_yet_seen, header, text, signature, unsigned_text };
  Signed signed_ = Signed::not_yet_seen;
  // A digest in groups that may go on in the next line, as gpg writes it.
  std::optional<ChecksumLine> grouped_;
  ChecksumLine crc_file_;  // a .crc's fields, which make one line
  Result result_;
  bool broken_ = false;
};

// The line of `lines` for the file `file_name`: the one that names it as
// spelt, else the same but for the case of a to z, with at most "./"
// before it (a line for a file of another directory says nothing of it);
// a digest alone stands for it when `alone_is_its_own` and it is the only
// line.
const ChecksumLine* line_for(const std::vector<ChecksumLine>& lines, std::string_view file_name, bool alone_is_its_own);

// The name a line writes, as a checksum file beside the file gives it: "./"
// before it names the same directory.
std::string_view name_beside(std::string_view written);

}  // namespace linkweft

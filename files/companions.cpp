#include "files/companions.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace linkweft {

namespace {

struct Entry {
  std::string name;  // empty where the line names no file
  std::string digest;
  std::optional<std::uint64_t> size;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  // A byte order mark that an editor put first is no part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_hex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f');
         });
}

// A name as a checksum file beside it gives it: "./" names its directory
// too, and no other directory part does.
std::string_view beside_name(std::string_view name) {
  if (name.starts_with("./") || name.starts_with(".\\")) name.remove_prefix(2);
  return name;
}

DigestKind digest_of(CompanionKind kind) {
  switch (kind) {
    case CompanionKind::sha512: return DigestKind::sha512;
    case CompanionKind::sha1: return DigestKind::sha1;
    case CompanionKind::md5: return DigestKind::md5;
    case CompanionKind::sfv:
    case CompanionKind::crc: return DigestKind::crc32;
    case CompanionKind::sha256: break;
  }
  return DigestKind::sha256;
}

std::size_t hex_length(DigestKind kind) {
  switch (kind) {
    case DigestKind::sha512: return 128;
    case DigestKind::sha1: return 40;
    case DigestKind::md5: return 32;
    case DigestKind::crc32: return 8;
    case DigestKind::sha256: break;
  }
  return 64;
}

// What the BSD tools call each: "SHA256 (name) = hex".
std::string_view bsd_tag(DigestKind kind) {
  switch (kind) {
    case DigestKind::sha512: return "SHA512";
    case DigestKind::sha1: return "SHA1";
    case DigestKind::md5: return "MD5";
    default: return "SHA256";
  }
}

// A line as sha256sum writes it, as the BSD tools do, or a digest alone.
std::optional<Entry> sum_line(std::string_view line, DigestKind kind) {
  const std::size_t length = hex_length(kind);
  if (is_hex(line, length)) return Entry{"", lowered(line), std::nullopt};
  const std::string tag = std::string(bsd_tag(kind)) + " (";
  if (line.starts_with(tag)) {
    const std::size_t close = line.rfind(") = ");
    if (close == std::string_view::npos || close < tag.size()) return std::nullopt;
    const std::string_view digest = line.substr(close + 4);
    if (!is_hex(digest, length)) return std::nullopt;
    return Entry{std::string(line.substr(tag.size(), close - tag.size())), lowered(digest), std::nullopt};
  }
  // An escaped name ("\" first) has "\\" for a backslash and "\n" for a
  // line feed in it.
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  if (line.size() < length + 2 || !is_hex(line.substr(0, length), length) || line[length] != ' ' ||
      (line[length + 1] != ' ' && line[length + 1] != '*')) {
    return std::nullopt;
  }
  std::string name(line.substr(length + 2));
  if (escaped) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 1 < name.size()) {
        plain += name[i + 1] == 'n' ? '\n' : name[i + 1];
        ++i;
      } else {
        plain += name[i];
      }
    }
    name = plain;
  }
  return Entry{name, lowered(line.substr(0, length)), std::nullopt};
}

// "name CRC", the CRC last.
std::optional<Entry> sfv_line(std::string_view line) {
  if (line.empty() || line.front() == ';') return std::nullopt;
  const std::size_t blank = line.find_last_of(" \t");
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view crc = line.substr(blank + 1);
  if (!is_hex(crc, 8)) return std::nullopt;
  return Entry{std::string(trimmed(line.substr(0, blank))), lowered(crc), std::nullopt};
}

std::optional<std::uint64_t> number_in(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "filename=...", "size=...", "crc32=..." lines: one entry.
std::vector<Entry> crc_entries(const std::vector<std::string_view>& lines) {
  Entry entry;
  for (const std::string_view line : lines) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = lowered(trimmed(line.substr(0, equals)));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "filename") entry.name = value;
    if (key == "size") entry.size = number_in(value);
    if (key == "crc32" && is_hex(value, 8)) entry.digest = lowered(value);
  }
  if (entry.digest.empty()) return {};
  return {entry};
}

std::vector<Entry> entries_of(CompanionKind kind, std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  if (kind == CompanionKind::crc) return crc_entries(lines);
  std::vector<Entry> entries;
  for (const std::string_view line : lines) {
    std::optional<Entry> entry = kind == CompanionKind::sfv ? sfv_line(line) : sum_line(line, digest_of(kind));
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

std::vector<CompanionName> companion_names(std::string_view file_name) {
  static constexpr std::array<std::pair<CompanionKind, std::string_view>, 6> endings = {{
      {CompanionKind::sha256, ".sha256"},
      {CompanionKind::sha512, ".sha512"},
      {CompanionKind::sha1, ".sha1"},
      {CompanionKind::md5, ".md5"},
      {CompanionKind::sfv, ".sfv"},
      {CompanionKind::crc, ".crc"},
  }};
  std::vector<CompanionName> names;
  for (const auto& [kind, ending] : endings)
    names.push_back(CompanionName{kind, std::string(file_name) + std::string(ending)});
  return names;
}

std::optional<Expected> expected_of(CompanionKind kind, std::string_view text, std::string_view file_name) {
  const std::vector<Entry> entries = entries_of(kind, text);
  // The line that names the file, as spelt, else but for the case of a to
  // z; a digest alone, with no name, is the file's own when it is the only
  // line.
  const Entry* chosen = nullptr;
  for (const bool ignoring_case : {false, true}) {
    for (const Entry& entry : entries) {
      const std::string_view named = beside_name(entry.name);
      if (ignoring_case ? lowered(named) == lowered(file_name) : named == file_name) {
        chosen = &entry;
        break;
      }
    }
    if (chosen != nullptr) break;
  }
  if (chosen == nullptr && entries.size() == 1 && entries.front().name.empty()) chosen = &entries.front();
  if (chosen == nullptr) return std::nullopt;
  return Expected{digest_of(kind), chosen->digest, chosen->size};
}

}  // namespace linkweft

#include "files/companions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "files/file_names.h"

namespace linkweft {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (capital_of(c) >= 'A' && capital_of(c) <= 'F'); }

bool is_hex(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_hex_digit); }

std::optional<std::uint64_t> number_in(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kind a digest of `hex` is, in a file whose name says `said` (or
// nothing); nothing when its length fits neither.
std::optional<DigestKind> kind_for(std::string_view hex, std::optional<DigestKind> said) {
  if (said) return row_of(*said).hex_digits == hex.size() ? said : std::nullopt;
  return kind_of_length(hex.size());
}

// "\"-escaped as sha256sum writes a name with a backslash or line feed.
std::string unescaped(std::string_view name) {
  std::string plain;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\' || i + 1 == name.size()) {
      plain += name[i];
      continue;
    }
    const char next = name[++i];
    plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

// "TAG (name) = digest" or "TAG(name)= digest".
std::optional<ChecksumLine> tagged_line(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const std::optional<DigestKind> kind = kind_of_tag(trimmed(line.substr(0, open)));
  std::string_view rest = trimmed(line.substr(close + 1));
  if (!kind || !rest.starts_with('=')) return std::nullopt;
  rest = trimmed(rest.substr(1));
  if (!is_hex(rest) || rest.size() != row_of(*kind).hex_digits) return std::nullopt;
  return ChecksumLine{std::string(line.substr(open + 1, close - open - 1)), *kind, std::string(rest), std::nullopt};
}

// "digest  name", "digest *name", "\digest  name".
std::optional<ChecksumLine> gnu_line(std::string_view line, std::optional<DigestKind> said) {
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= line.size() ||
      (line[blank + 1] != ' ' && line[blank + 1] != '*')) {
    return std::nullopt;
  }
  const std::string_view hex = line.substr(0, blank);
  const std::optional<DigestKind> kind = is_hex(hex) ? kind_for(hex, said) : std::nullopt;
  if (!kind) return std::nullopt;
  const std::string_view name = line.substr(blank + 2);
  return ChecksumLine{escaped ? unescaped(name) : std::string(name), *kind, std::string(hex), std::nullopt};
}

// Hex digits in groups separated by blanks, as gpg writes them; nothing
// when anything else is there.
std::optional<std::string> grouped_hex(std::string_view text) {
  std::string hex;
  for (const char c : text) {
    if (is_blank(c)) continue;
    if (!is_hex_digit(c)) return std::nullopt;
    hex += c;
  }
  if (hex.empty()) return std::nullopt;
  return hex;
}

// "name: HEX HEX ...", as gpg --print-md begins its digest.
std::optional<ChecksumLine> grouped_line(std::string_view line) {
  const std::size_t colon = line.rfind(": ");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::optional<std::string> hex = grouped_hex(line.substr(colon + 2));
  if (!hex) return std::nullopt;
  return ChecksumLine{std::string(line.substr(0, colon)), DigestKind::md5, *hex, std::nullopt};
}

void add_names(std::vector<CompanionName>& names, std::string_view file_name, const DigestKindRow& row) {
  for_each_word(row.endings, [&](std::string_view ending) {
    names.push_back(CompanionName{ChecksumForm::sums, row.kind, std::string(file_name) + std::string(ending)});
  });
}

// Lists over a directory whose names say nothing of their kind.
constexpr std::array<std::string_view, 3> any_kind_lists = {"checksums.txt", "CHECKSUMS", "SUMS"};
constexpr std::array<std::string_view, 3> any_kind_list_endings = {"_checksums.txt", "-CHECKSUM", ".CHECKSUM"};

}  // namespace

std::vector<CompanionName> companion_names(std::string_view file_name) {
  std::vector<CompanionName> names;
  for (const DigestKindRow& row : digest_kind_rows()) add_names(names, file_name, row);
  names.push_back(CompanionName{ChecksumForm::sfv, DigestKind::crc32, std::string(file_name) + ".sfv"});
  names.push_back(CompanionName{ChecksumForm::crc, DigestKind::crc32, std::string(file_name) + ".crc"});
  names.push_back(CompanionName{ChecksumForm::par2, DigestKind::md5, std::string(file_name) + ".par2"});
  return names;
}

std::optional<CompanionName> directory_list(std::string_view entry) {
  for (const DigestKindRow& row : digest_kind_rows()) {
    bool named = false;
    for_each_word(row.list_names, [&](std::string_view name) { named = named || same_capitals(name, entry); });
    if (named) return CompanionName{ChecksumForm::sums, row.kind, std::string(entry)};
  }
  const auto is = [&](std::string_view name) { return same_capitals(name, entry); };
  const auto ends = [&](std::string_view ending) {
    return entry.size() > ending.size() && same_capitals(entry.substr(entry.size() - ending.size()), ending);
  };
  if (std::any_of(any_kind_lists.begin(), any_kind_lists.end(), is) ||
      std::any_of(any_kind_list_endings.begin(), any_kind_list_endings.end(), ends)) {
    return CompanionName{ChecksumForm::sums, std::nullopt, std::string(entry)};
  }
  return std::nullopt;
}

ChecksumReader::ChecksumReader(ChecksumForm form, std::optional<DigestKind> kind,
                               std::function<bool(std::string_view)> wanted)
    : form_(form), kind_(kind), wanted_(std::move(wanted)) {
  crc_file_.kind = DigestKind::crc32;
}

void ChecksumReader::add(std::string_view bytes) {
  for (;;) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    if (partial_.empty()) {
      take_line(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      take_line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  partial_.append(bytes);
}

ChecksumReader::Result ChecksumReader::finish() {
  if (!partial_.empty()) take_line(std::exchange(partial_, {}));
  end_grouped();
  if (form_ == ChecksumForm::crc) {
    if (!crc_file_.digest.empty()) keep(crc_file_);
  }
  if (broken_) return Result{};
  return std::move(result_);
}

std::optional<std::string_view> ChecksumReader::signed_text(std::string_view whole) {
  const std::string_view line = trimmed(whole);
  // Text signed as gpg --clearsign writes it: its armour and signature
  // aside, lines that begin with "- " have that taken off.
  switch (signed_) {
    case Signed::not_yet_seen:
      if (line.empty()) return std::nullopt;
      if (line == "-----BEGIN PGP SIGNED MESSAGE-----") {
        signed_ = Signed::header;
        return std::nullopt;
      }
      signed_ = Signed::unsigned_text;
      return whole;
    case Signed::header:
      if (line.empty()) signed_ = Signed::text;
      return std::nullopt;
    case Signed::text:
      if (line == "-----BEGIN PGP SIGNATURE-----") {
        signed_ = Signed::signature;
        return std::nullopt;
      }
      return whole.starts_with("- ") ? whole.substr(2) : whole;
    case Signed::signature: return std::nullopt;
    case Signed::unsigned_text: break;
  }
  return whole;
}

void ChecksumReader::take_line(std::string_view whole) {
  // A byte order mark that an editor put first is no part of the first line.
  if (std::exchange(first_line_, false) && whole.starts_with("\xEF\xBB\xBF")) whole.remove_prefix(3);
  const std::optional<std::string_view> text = signed_text(whole);
  if (!text) return;
  const std::string_view line = trimmed(*text);
  if (grouped_ && !text->empty() && is_blank(text->front())) {
    // The next group of a digest gpg wrote over lines.
    if (const std::optional<std::string> more = grouped_hex(line)) {
      grouped_->digest += *more;
      return;
    }
  }
  end_grouped();
  if (line.empty()) return;
  switch (form_) {
    case ChecksumForm::sums: take_sums_line(line); return;
    case ChecksumForm::sfv: take_sfv_line(line); return;
    case ChecksumForm::crc: take_crc_line(line); return;
    case ChecksumForm::par2: return;
  }
}

void ChecksumReader::take_sfv_line(std::string_view line) {
  if (line.front() == ';') return;
  const std::size_t blank = line.find_last_of(" \t");
  if (blank == std::string_view::npos) return;
  const std::string_view crc = line.substr(blank + 1);
  if (!is_hex(crc) || crc.size() != 8) return;
  keep(ChecksumLine{std::string(trimmed(line.substr(0, blank))), DigestKind::crc32, std::string(crc), {}});
}

void ChecksumReader::take_sums_line(std::string_view line) {
  if (line.front() == '#') return;
  if (is_hex(line) && kind_for(line, kind_)) {
    keep(ChecksumLine{"", *kind_for(line, kind_), std::string(line), std::nullopt});
    return;
  }
  if (std::optional<ChecksumLine> tagged = tagged_line(line)) {
    keep(std::move(*tagged));
    return;
  }
  if (std::optional<ChecksumLine> gnu = gnu_line(line, kind_)) {
    keep(std::move(*gnu));
    return;
  }
  grouped_ = grouped_line(line);
}

void ChecksumReader::take_crc_line(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string key = capitalised(trimmed(line.substr(0, equals)));
  const std::string_view value = trimmed(line.substr(equals + 1));
  if (key == "FILENAME") crc_file_.name = value;
  if (key == "SIZE") {
    crc_file_.size = number_in(value);
    broken_ = broken_ || !crc_file_.size;
  }
  if (key == "CRC32") {
    const bool crc = is_hex(value) && value.size() == 8;
    broken_ = broken_ || !crc;
    if (crc) crc_file_.digest = value;
  }
}

void ChecksumReader::end_grouped() {
  if (!grouped_) return;
  ChecksumLine line = std::move(*grouped_);
  grouped_.reset();
  const std::optional<DigestKind> kind = kind_for(line.digest, kind_);
  if (!kind) return;
  line.kind = *kind;
  keep(std::move(line));
}

void ChecksumReader::keep(ChecksumLine line) {
  result_.readable = true;
  if (line.name.empty() || wanted_(name_beside(line.name))) result_.lines.push_back(std::move(line));
}

std::string_view name_beside(std::string_view written) {
  if (written.starts_with("./") || written.starts_with(".\\")) written.remove_prefix(2);
  return written;
}

const ChecksumLine* line_for(const std::vector<ChecksumLine>& lines, std::string_view file_name,
                             bool alone_is_its_own) {
  for (const bool ignoring_case : {false, true}) {
    for (const ChecksumLine& line : lines) {
      const std::string_view named = name_beside(line.name);
      if (!line.name.empty() && (ignoring_case ? same_capitals(named, file_name) : named == file_name)) return &line;
    }
  }
  if (alone_is_its_own && lines.size() == 1 && lines.front().name.empty()) return &lines.front();
  return nullptr;
}

}  // namespace linkweft

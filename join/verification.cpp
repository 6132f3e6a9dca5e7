#include "join/verification.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "files/file_names.h"
#include "files/name_patterns.h"
#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "join/plain_words.h"

namespace linkweft {

namespace {

// Pieces of a checksum file read at a time; a file of any length is read so.
constexpr std::size_t read_piece = std::size_t{1} << 16;

// The endings of the signatures that may come beside a checksum file.
constexpr std::array<std::string_view, 5> signature_endings = {".asc", ".sig", ".gpg", ".sign", ".minisig"};

bool same_digest(std::string_view a, std::string_view b) { return same_capitals(a, b); }

// `ours` in the case `theirs` is written in; a CRC-32 of digits only in
// capitals, as SFV files write them.
std::string in_the_case_of(std::string ours, std::string_view theirs, DigestKind kind) {
  const bool lower_case = std::any_of(theirs.begin(), theirs.end(), [](char c) { return c >= 'a' && c <= 'f'; });
  const bool capitals = std::any_of(theirs.begin(), theirs.end(), [](char c) { return c >= 'A' && c <= 'F'; }) ||
                        (kind == DigestKind::crc32 && !lower_case);
  return capitals ? capitalised(ours) : ours;
}

// The sources, when they are every part of one split, each once, all in
// one directory: that directory as written and the split's stem. Only then
// does the checksum of the whole file speak of what was joined.
std::optional<std::pair<std::string, std::string>> one_whole_set(FileSystem& files,
                                                                 const std::vector<std::string>& sources) {
  if (sources.size() < 2) return std::nullopt;
  const std::string_view separators = files.directory_separators();
  const std::string_view directory = split_last_component(sources.front(), separators).directory;
  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  for (const std::string& source : sources) {
    const NameParts parts = split_last_component(source, separators);
    FileStatus status;
    if (parts.directory != directory || files.entry_status(resolve_name_case(files, source), status) != 0) {
      return std::nullopt;
    }
    names.emplace_back(parts.last);
    sizes.push_back(status.size);
  }
  std::vector<std::string> distinct = names;
  std::sort(distinct.begin(), distinct.end());
  if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) return std::nullopt;
  const TakeSets sets = splits_among(names, sizes);
  if (sets.splits.size() != 1 || sets.splits.front().members.size() != names.size()) return std::nullopt;
  const std::string found = directory.empty() ? "." : resolve_name_case(files, directory);
  std::vector<std::string> entries;
  if (files.list_directory(found, entries) < 0) return std::nullopt;
  const NameSet& split = sets.splits.front();
  if (fault_in(split, names, sizes, entries) || !holds_every_part(split, entries)) return std::nullopt;
  return std::pair{std::string(directory), set_stem(*part_number(names.front()))};
}

// Whether `name` begins as `stem` does, the case of a to z aside: a name a
// list may hold of the split.
bool of_the_stem(std::string_view stem, std::string_view name) {
  return name.size() >= stem.size() && same_capitals(name.substr(0, stem.size()), stem);
}

// The slices of a stretch that differ from `expected`, by their places.
std::vector<std::size_t> damaged_slices(const std::vector<Par2Slice>& expected, const std::vector<Par2Slice>& found) {
  std::vector<std::size_t> damaged;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i >= found.size() || found[i].md5 != expected[i].md5 || found[i].crc32 != expected[i].crc32) {
      damaged.push_back(i);
    }
  }
  return damaged;
}

}  // namespace

Verification::Verification(FileSystem& files, ThreadStarter& threads, Digests& digests, ProgressDisplay& progress,
                           CopyProgress::Now now, std::size_t mend_memory)
    : files_(files),
      behind_(files, threads, digests),
      threads_(threads),
      digests_(digests),
      progress_(progress),
      now_(std::move(now)),
      mend_memory_(mend_memory) {}

void Verification::destination_opened(std::string_view name, const FileIdentity& identity, bool written_by_others) {
  destination_name_ = name;
  destination_ = resolve_name_case(files_, name);
  destination_identity_ = identity;
  written_by_others_ = written_by_others;
}

std::string Verification::found_directory(std::string_view directory) {
  return directory.empty() ? "" : resolve_name_case(files_, directory);
}

void Verification::before_appending(std::string_view directory, const std::vector<std::string>* listing) {
  const NameParts parts = split_last_component(destination_name_, files_.directory_separators());
  look_for_destination_proof(parts.directory == directory ? listing : nullptr);
}

void Verification::look_for_destination_proof(const std::vector<std::string>* listing) {
  if (destination_looked_for_) return;
  destination_looked_for_ = true;
  const NameParts parts = split_last_component(destination_name_, files_.directory_separators());
  std::vector<std::string> entries;
  if (listing == nullptr) {
    const std::string found = found_directory(parts.directory);
    if (files_.list_directory(found.empty() ? "." : found, entries) < 0) return;
    listing = &entries;
  }
  destination_proof_ = proof_among(parts.directory, parts.last, *listing, [](std::string_view) { return false; });
  if (!destination_proof_) return;
  if (const std::optional<Said> said = said_of(*destination_proof_, parts.last, destination_proof_->of_its_own)) {
    if (!said->par2) destination_stream_ = stream_from(said->kind, 0);
    if (said->par2) destination_stream_ = stream_from(DigestKind::md5, 0);
  }
}

std::optional<Verification::Missing> Verification::split_taken(std::string_view directory, const NameSet& split,
                                                               const std::vector<std::string>& parts,
                                                               const std::vector<std::string>& entries, bool whole) {
  const std::string stem = set_stem(PartNumber{split.kind, split.before, {}});
  SplitProof taken{std::string(directory), stem, split, std::nullopt, whole};
  taken.proof = proof_among(directory, stem, entries, [&](std::string_view name) { return of_the_stem(stem, name); });
  // A part the proof names that is not in the directory at all: the last
  // of a split, say, which no size shows missing.
  std::optional<Missing> missing;
  if (taken.proof) {
    std::vector<std::string> named;
    for (const ChecksumLine& line : taken.proof->lines) named.emplace_back(name_beside(line.name));
    if (taken.proof->par2) {
      for (const Par2File& file : taken.proof->par2->files) named.push_back(file.name);
    }
    for (const std::string& name : named) {
      if (!missing && number_in_set(split, name) && !find_entry(entries, name)) {
        missing = Missing{std::string(directory) + name, taken.proof->shown};
      }
    }
  }
  splits_.push_back(std::move(taken));
  const std::size_t index = splits_.size() - 1;
  if (whole && !parts.empty()) {
    whole_split_ = index;
    sources_before_whole_ = sources_.size();
    const Proof* proof = splits_[index].proof ? &*splits_[index].proof : nullptr;
    if (const std::optional<Said> said = proof ? said_of(*proof, stem, proof->of_its_own) : std::nullopt) {
      whole_stream_ = stream_from(said->par2 ? DigestKind::md5 : said->kind, 0);
    }
  }
  return missing;
}

std::vector<Verification::Rebuilt> Verification::parts_to_rebuild(std::string_view directory, const NameSet& split,
                                                                  const std::vector<std::string>& entries) {
  const std::string stem = set_stem(PartNumber{split.kind, split.before, {}});
  const std::optional<Proof> proof =
      proof_among(directory, stem, entries, [&](std::string_view name) { return of_the_stem(stem, name); });
  if (!proof || !proof->par2) return {};
  std::vector<Rebuilt> missing;
  std::uint64_t slices = 0;
  for (const Par2File& file : proof->par2->files) {
    if (!number_in_set(split, file.name) || find_entry(entries, file.name)) continue;
    missing.push_back(Rebuilt{std::string(directory) + file.name, file.length});
    slices += (file.length + proof->par2->slice_size - 1) / proof->par2->slice_size;
  }
  // Each part before the last of a split, and the last when the index
  // says where the set ends: no number the index does not name.
  for (std::uint64_t value = split.first; value <= split.last; ++value) {
    const std::string name = split.name_of(value);
    const bool described = std::any_of(proof->par2->files.begin(), proof->par2->files.end(),
                                       [&](const Par2File& file) { return file.name == name; });
    if (!find_entry(entries, name) && !described) return {};
  }
  if (missing.empty() || slices > recovery_slices(*proof)) return {};
  for (const Rebuilt& part : missing) rebuilt_.insert(part.part);
  std::sort(missing.begin(), missing.end(),
            [](const Rebuilt& a, const Rebuilt& b) { return natural_less(a.part, b.part); });
  return missing;
}

std::optional<std::size_t> Verification::split_of(const std::string& name, bool looking) {
  const NameParts parts = split_last_component(name, files_.directory_separators());
  const std::optional<PartNumber> number = part_number(parts.last);
  if (!number) return std::nullopt;
  for (std::size_t i = splits_.size(); i > 0; --i) {
    const SplitProof& known = splits_[i - 1];
    if (known.directory == parts.directory && number_in_set(known.split, parts.last)) return i - 1;
  }
  if (!looking) return std::nullopt;
  // A part typed by itself: its split's proof looked for in its directory.
  NameSet split;
  split.kind = number->kind;
  split.before = std::string(number->before);
  split.width = number->kind == PartNumber::Kind::letters ? number->run.size() : 0;
  const std::string stem = set_stem(*number);
  const std::string found = found_directory(parts.directory);
  std::vector<std::string> entries;
  std::optional<Proof> proof;
  if (!stem.empty() && files_.list_directory(found.empty() ? "." : found, entries) >= 0) {
    proof = proof_among(parts.directory, stem, entries, [&](std::string_view line) { return of_the_stem(stem, line); });
  }
  splits_.push_back(SplitProof{std::string(parts.directory), stem, split, std::move(proof), false});
  return splits_.size() - 1;
}

void Verification::source_starting(const std::string& name, std::uint64_t position, bool typed) {
  Source source{name, position, position, split_of(name, typed), std::nullopt};
  if (source.split && splits_[*source.split].proof) {
    const std::string_view last = split_last_component(name, files_.directory_separators()).last;
    if (const std::optional<Said> said = said_of(*splits_[*source.split].proof, last, false)) {
      source.stream = stream_from(said->par2 ? DigestKind::md5 : said->kind, position);
    }
  }
  sources_.push_back(std::move(source));
}

void Verification::source_appended(std::uint64_t end) {
  if (sources_.empty()) return;
  Source& source = sources_.back();
  source.end = end;
  if (source.stream) behind_.end_stream(*source.stream, end);
}

std::optional<std::size_t> Verification::stream_from(DigestKind kind, std::uint64_t start) {
  if (written_by_others_ || !digests_.knows(kind)) return std::nullopt;
  if (!behind_.is_open() && !behind_.open(destination_, destination_identity_)) return std::nullopt;
  return behind_.add_stream(kind, start);
}

std::optional<Verification::Proof> Verification::proof_among(std::string_view directory, std::string_view name,
                                                             const std::vector<std::string>& entries,
                                                             const std::function<bool(std::string_view)>& also_wanted) {
  const std::string found = found_directory(directory);
  const auto wanted = [&](std::string_view line_name) {
    return same_capitals(line_name, name) || also_wanted(line_name);
  };
  // Its own files, each name wanted as the name rule finds it.
  for (const CompanionName& own : companion_names(name)) {
    const std::optional<std::string_view> entry = find_entry(entries, own.name);
    if (!entry) continue;
    std::optional<Proof> proof = read_proof(found, std::string(directory) + std::string(*entry), own, wanted, entries);
    if (proof) {
      proof->of_its_own = true;
      return proof;
    }
  }
  // Else the first list over the directory that speaks of it, in byte order.
  std::vector<std::string_view> lists;
  for (const std::string& entry : entries) {
    if (directory_list(entry)) lists.push_back(entry);
  }
  std::sort(lists.begin(), lists.end());
  for (const std::string_view entry : lists) {
    std::optional<Proof> proof =
        read_proof(found, std::string(directory) + std::string(entry), *directory_list(entry), wanted, entries);
    if (proof && !proof->lines.empty()) return proof;
  }
  return std::nullopt;
}

std::optional<Verification::Proof> Verification::read_proof(const std::string& found, const std::string& shown,
                                                            const CompanionName& name,
                                                            const std::function<bool(std::string_view)>& wanted,
                                                            const std::vector<std::string>& entries) {
  const std::string entry = shown.substr(shown.size() - name.name.size());
  const std::string path = found + entry;
  FileStatus status;
  if (files_.entry_status(path, status) != 0 || status.type != FileType::regular) return std::nullopt;
  Proof proof{shown,        name.form, name.kind, false, false, {},
              std::nullopt, {},        {},        path,  found, shown.substr(0, shown.size() - entry.size())};
  for (const std::string_view ending : signature_endings) {
    if (files_.look_up(path + std::string(ending)) == 0) proof.signatures.push_back(shown + std::string(ending));
  }
  const CallResult opened = files_.open(path, OpenMode::read_existing);
  if (opened < 0) return proof;
  const int descriptor = static_cast<int>(opened);
  std::string piece(read_piece, '\0');
  if (name.form == ChecksumForm::par2) {
    // A PAR2 index is small; its volumes beside are counted by their headers.
    std::string bytes;
    CallResult got = 0;
    while ((got = files_.read_at(descriptor, piece, bytes.size())) > 0)
      bytes.append(piece, 0, static_cast<std::size_t>(got));
    files_.close(descriptor);
    if (got < 0) return proof;
    const Md5Of md5_of = [this](std::span<const char> bytes_of) {
      const std::unique_ptr<Digest> md5 = digests_.start(DigestKind::md5);
      if (!md5) return std::string();
      md5->add(bytes_of);
      return md5->hex();
    };
    proof.par2 = read_par2_index(bytes, md5_of);
    proof.readable = proof.par2.has_value();
    // Its volumes: the other .par2 files of its name ("film.mkv.vol00+01.par2").
    const std::string_view stem = std::string_view(entry).substr(0, entry.size() - 5);
    for (const std::string& other : entries) {
      if (other != entry && other.size() > 5 && of_the_stem(stem, other) &&
          same_capitals(std::string_view(other).substr(other.size() - 5), ".par2")) {
        proof.volumes.push_back(found + other);
      }
    }
    // Taken in the order of their numbers, whatever the directory's.
    sort_naturally(proof.volumes);
    return proof;
  }
  ChecksumReader reader(name.form, name.kind, wanted);
  std::uint64_t offset = 0;
  CallResult got = 0;
  while ((got = files_.read_at(descriptor, piece, offset)) > 0) {
    reader.add(std::string_view(piece).substr(0, static_cast<std::size_t>(got)));
    offset += static_cast<std::uint64_t>(got);
  }
  files_.close(descriptor);
  if (got < 0) return proof;
  ChecksumReader::Result read = reader.finish();
  proof.readable = read.readable;
  proof.lines = std::move(read.lines);
  return proof;
}

std::vector<RecoveryPacket> Verification::recovery_packets(const Proof& proof, std::vector<std::string>* skipped) {
  std::vector<RecoveryPacket> packets;
  for (const auto& [exponent, offset] : proof.par2->recovery_packets) {
    packets.push_back(RecoveryPacket{proof.path, proof.shown, offset, exponent});
  }
  const std::uint64_t whole_length = par2_header_size + par2_exponent_size + proof.par2->slice_size;
  std::array<char, par2_header_size + par2_exponent_size> header_bytes{};
  for (const std::string& volume : proof.volumes) {
    const CallResult opened = files_.open(volume, OpenMode::read_existing);
    if (opened < 0) continue;
    const int descriptor = static_cast<int>(opened);
    const std::string shown = proof.directory_shown + volume.substr(proof.directory.size());
    FileStatus status;
    const std::uint64_t size = files_.status(descriptor, status) == 0 ? status.size : 0;
    // Only the headers are read: a volume is mostly recovery data, proven
    // whole when it is used.
    std::size_t others = 0;
    std::size_t odd_sizes = 0;
    for (std::uint64_t at = 0; at < size;) {
      const bool read = files_.read_at(descriptor, header_bytes, at) == static_cast<CallResult>(header_bytes.size());
      const std::optional<Par2Header> header = read ? par2_header(header_bytes) : std::nullopt;
      if (!header || header->length > size - at) {
        if (skipped) skipped->push_back(shown + ": no packet at byte " + with_thousands(at) + ", the rest passed over");
        break;
      }
      if (header->recovery_slice && header->set_id != proof.par2->set_id) ++others;
      if (header->recovery_slice && header->set_id == proof.par2->set_id) {
        if (header->length != whole_length) {
          ++odd_sizes;
        } else {
          const std::uint32_t exponent = par2_exponent(std::span(header_bytes).subspan(par2_header_size));
          packets.push_back(RecoveryPacket{volume, shown, at, exponent});
        }
      }
      at += header->length;
    }
    files_.close(descriptor);
    if (skipped && others > 0) {
      skipped->push_back(shown + ": " + counted(others, "recovery slice") + " of another set, passed over");
    }
    if (skipped && odd_sizes > 0) {
      skipped->push_back(shown + ": " + counted(odd_sizes, "recovery slice") + " of another slice size, passed over");
    }
  }
  return packets;
}

std::size_t Verification::recovery_slices(const Proof& proof) { return recovery_packets(proof).size(); }

std::vector<Par2Slice> Verification::slice_checksums(const std::string& path, std::uint64_t start, std::uint64_t length,
                                                     std::uint64_t slice_size) {
  const std::uint64_t count = (length + slice_size - 1) / slice_size;
  // A run of slices for each core, each read on a descriptor of its own.
  constexpr std::uint64_t least_a_thread = 8;
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t runs =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(count / least_a_thread, 1, std::uint64_t{cores}));
  std::vector<int> descriptors;
  for (std::size_t r = 0; r < runs; ++r) {
    const CallResult opened = files_.open(path, OpenMode::read_existing);
    if (opened < 0) break;
    descriptors.push_back(static_cast<int>(opened));
  }
  std::vector<Par2Slice> found(descriptors.size() == runs ? count : 0);
  // Where a digest was refused, the first slice left without one.
  std::vector<std::uint64_t> digested_to(runs, count);
  const auto work = [&](std::size_t run) {
    const std::uint64_t first = count * run / runs;
    const std::uint64_t end = count * (run + 1) / runs;
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(slice_size, std::uint64_t{1} << 20)), '\0');
    for (std::uint64_t slice = first; slice < end; ++slice) {
      const std::unique_ptr<Digest> md5 = digests_.start(DigestKind::md5);
      const std::unique_ptr<Digest> crc = digests_.start(DigestKind::crc32);
      if (!md5 || !crc) {
        digested_to[run] = slice;
        return;
      }
      for (std::uint64_t done = 0; done < slice_size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), slice_size - done));
        const std::uint64_t offset = slice * slice_size + done;
        // Past the stretch's end the slice reads as zeros.
        const std::uint64_t left = offset < length ? length - offset : 0;
        const CallResult got =
            left > 0 ? files_.read_at(descriptors[run], std::span(buffer).first(want), start + offset) : 0;
        const std::size_t real = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<CallResult>(got, 0)), left));
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(real),
                  buffer.begin() + static_cast<std::ptrdiff_t>(want), '\0');
        md5->add(std::span(buffer).first(want));
        crc->add(std::span(buffer).first(want));
        done += want;
      }
      found[slice] = Par2Slice{md5->hex(), crc->hex()};
    }
  };
  if (!found.empty()) {
    std::vector<std::thread> started;
    for (std::size_t run = 1; run < runs; ++run) {
      try {
        started.push_back(threads_.start_thread([&work, run] { work(run); }));
      } catch (const std::system_error&) {
        work(run);  // where no thread can be had, here
      }
    }
    work(0);
    for (std::thread& thread : started) thread.join();
    found.resize(*std::min_element(digested_to.begin(), digested_to.end()));
  }
  for (const int descriptor : descriptors) files_.close(descriptor);
  return found;
}

std::vector<std::string> Verification::slices_said(const Check& check, Verdict& verdict) {
  const Par2File& file = *check.said.par2;
  const std::uint64_t slice_size = check.proof->par2->slice_size;
  const std::vector<std::size_t> damaged =
      damaged_slices(file.slices, slice_checksums(destination_, check.start, file.length, slice_size));
  // Named by the part holding each slice's first byte.
  std::vector<std::string> lines;
  std::map<std::size_t, std::pair<std::size_t, std::uint64_t>> by_part;  // source: count, first offset
  for (const std::size_t slice : damaged) {
    const std::uint64_t at = check.start + slice * slice_size;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      if (at < sources_[i].start || at >= sources_[i].end) continue;
      auto [place, added] = by_part.try_emplace(i, 0, at - sources_[i].start);
      ++place->second.first;
      break;
    }
  }
  for (const auto& [source, found_there] : by_part) {
    lines.push_back(sources_[source].name + ": " + counted(found_there.first, "damaged slice") + " at " +
                    with_thousands(found_there.second));
  }
  const auto why = verdict.not_mended.find(check.proof);
  if (why != verdict.not_mended.end()) {
    lines.insert(lines.end(), why->second.begin(), why->second.end());
    verdict.not_mended.erase(why);  // said once
  }
  return lines;
}

std::optional<Verification::Said> Verification::said_of(const Proof& proof, std::string_view name,
                                                        bool own_name) const {
  if (!proof.readable) return std::nullopt;
  if (proof.par2) {
    for (const Par2File& file : proof.par2->files) {
      if (file.name == name) return Said{DigestKind::md5, file.md5, file.length, &file};
    }
    return std::nullopt;
  }
  const ChecksumLine* line = line_for(proof.lines, name, own_name);
  if (line == nullptr) return std::nullopt;
  return Said{line->kind, line->digest, line->size, nullptr};
}

std::optional<std::size_t> Verification::split_the_sources_are() {
  // A take that was every part of its split, and nothing else since.
  if (whole_split_) {
    const bool only_it = sources_before_whole_ == 0 && sources_.size() == splits_[*whole_split_].split.members.size();
    return only_it ? whole_split_ : std::nullopt;
  }
  // Parts typed one by one.
  std::vector<std::string> names;
  for (const Source& source : sources_) names.push_back(source.name);
  const auto set = one_whole_set(files_, names);
  if (!set) return std::nullopt;
  for (std::size_t i = 0; i < splits_.size(); ++i) {
    if (splits_[i].directory == set->first && splits_[i].stem == set->second) return i;
  }
  return std::nullopt;
}

std::optional<Verification::Check> Verification::whole_check() {
  // The split's own proof when the sources are every part of it, else the
  // destination's.
  if (const std::optional<std::size_t> split = split_the_sources_are(); split && splits_[*split].proof) {
    const Proof& proof = *splits_[*split].proof;
    if (const std::optional<Said> said = said_of(proof, splits_[*split].stem, proof.of_its_own)) {
      const std::optional<std::size_t> stream = split == whole_split_ ? whole_stream_ : std::nullopt;
      return Check{destination_name_, sources_.size(), *said, &proof, 0, {}, stream};
    }
  }
  if (!destination_proof_) return std::nullopt;
  const std::string_view last = split_last_component(destination_name_, files_.directory_separators()).last;
  const std::optional<Said> said = said_of(*destination_proof_, last, destination_proof_->of_its_own);
  if (!said) return std::nullopt;
  return Check{destination_name_, sources_.size(), *said, &*destination_proof_, 0, {}, destination_stream_};
}

std::vector<Verification::Check> Verification::checks() {
  std::vector<Check> found;
  if (std::optional<Check> whole = whole_check()) found.push_back(std::move(*whole));
  // Each part a split's proof names.
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    if (!source.split || !splits_[*source.split].proof) continue;
    const Proof& proof = *splits_[*source.split].proof;
    const std::string_view last = split_last_component(source.name, files_.directory_separators()).last;
    if (const std::optional<Said> part = said_of(proof, last, false)) {
      found.push_back(Check{source.name, i, *part, &proof, source.start, source.end, source.stream});
    }
  }
  return found;
}

void Verification::digest_the_rest(std::vector<Check>& checks, std::vector<DigestBehind::Stream>& results) {
  DigestBehind at_the_end(files_, threads_, digests_);
  std::vector<std::pair<std::size_t, std::size_t>> late;  // check, stream
  for (std::size_t i = 0; i < checks.size(); ++i) {
    Check& check = checks[i];
    const DigestKind kind = check.said.par2 ? DigestKind::md5 : check.said.kind;
    if (check.stream || !digests_.knows(kind)) continue;
    if (!at_the_end.is_open() && !at_the_end.open(destination_, destination_identity_)) {
      raise_fatal_error(error::access_denied, destination_name_, "cannot be read back to check it");
    }
    const std::optional<std::size_t> stream = at_the_end.add_stream(kind, check.start);
    if (!stream) {
      raise_fatal_error(error::other_failure, check.proof->shown,
                        std::string(row_of(kind).name) +
                            " is refused by the digest library here, so it is not "
                            "checked");
    }
    if (check.end) at_the_end.end_stream(*stream, *check.end);
    late.emplace_back(i, *stream);
  }
  if (late.empty()) return;
  const DigestBehind::Result read = at_the_end.finish();
  if (read.failure < 0) {
    raise_fatal_error(error_number_of(read.failure), destination_name_, "cannot be read back to check it");
  }
  for (const auto& [check, stream] : late) {
    checks[check].stream = results.size();
    results.push_back(read.streams[stream]);
  }
}

bool Verification::Verdict::in_use(const Proof* proof) const {
  // One file may be found twice, as the split's and the destination's.
  return std::any_of(used.begin(), used.end(), [&](const Proof* other) { return other->shown == proof->shown; });
}

void Verification::Verdict::use(const Proof* proof) {
  if (!in_use(proof)) used.push_back(proof);
}

void Verification::say_what_proofs_cannot(const std::vector<Check>& found, Verdict& verdict) const {
  for (const Check& check : found) verdict.use(check.proof);
  // A proof that applies but says nothing that can be read.
  const auto unreadable = [&](const std::optional<Proof>& proof) {
    if (proof && !proof->readable && !verdict.in_use(&*proof)) {
      verdict.notes.push_back(proof->shown + ": unreadable");
      verdict.use(&*proof);
    }
  };
  if (whole_split_) unreadable(splits_[*whole_split_].proof);
  for (const Source& source : sources_) {
    if (source.split) unreadable(splits_[*source.split].proof);
  }
  if (found.empty()) unreadable(destination_proof_);
  // A proof named for the file joined that has no line for it.
  const auto silent = [&](const std::optional<Proof>& proof, const std::string& name) {
    if (proof && proof->readable && proof->of_its_own && !verdict.in_use(&*proof)) {
      verdict.notes.push_back(proof->shown + ": says nothing of " + name);
      verdict.use(&*proof);
    }
  };
  const bool whole_checked =
      std::any_of(found.begin(), found.end(), [&](const Check& c) { return c.proof_of == sources_.size(); });
  if (whole_checked) return;
  if (whole_split_)
    silent(splits_[*whole_split_].proof, splits_[*whole_split_].directory + splits_[*whole_split_].stem);
  if (found.empty()) silent(destination_proof_, destination_name_);
}

std::vector<DigestBehind::Stream> Verification::digests_for(std::vector<Check>& found) {
  std::vector<DigestBehind::Stream> results;
  if (behind_.is_open()) {
    const DigestBehind::Result read = behind_.finish();
    if (read.failure < 0) {
      raise_fatal_error(error_number_of(read.failure), destination_name_, "cannot be read back to check it");
    }
    results = read.streams;
  }
  digest_the_rest(found, results);
  return results;
}

std::string Verification::difference_of(const Check& check, const DigestBehind::Stream& got) const {
  if (check.said.size && *check.said.size != got.bytes) {
    return "holds " + std::to_string(got.bytes) + " bytes, " + check.proof->shown + " says " +
           std::to_string(*check.said.size);
  }
  if (same_digest(got.digest, check.said.digest)) return "";
  const DigestKind kind = check.said.par2 ? DigestKind::md5 : check.said.kind;
  return std::string(row_of(kind).name) + " is " + in_the_case_of(got.digest, check.said.digest, kind) + ", " +
         check.proof->shown + " says " + check.said.digest;
}

void Verification::compare(const std::vector<Check>& found, const std::vector<DigestBehind::Stream>& results,
                           Verdict& verdict) {
  std::vector<std::string> details;
  std::string mismatch_words;
  std::string whole_difference;
  std::set<const Proof*> not_known;
  for (const Check& check : found) {
    if (!check.stream) {
      const DigestKind kind = check.said.par2 ? DigestKind::md5 : check.said.kind;
      if (not_known.insert(check.proof).second) {
        verdict.notes.push_back(check.proof->shown + ": not checked, " + std::string(row_of(kind).name) +
                                " is not known here");
      }
      continue;
    }
    const bool whole = check.proof_of == sources_.size();
    const std::string difference = difference_of(check, results[*check.stream]);
    if (difference.empty()) {
      verdict.proven.insert(check.proof);
      if (!whole) ++verdict.parts_proven[check.proof];
      continue;
    }
    if (whole) {
      whole_difference = difference;
    } else {
      details.push_back(check.subject + ": " + difference);
    }
    if (check.said.par2) {
      for (std::string& line : slices_said(check, verdict)) details.push_back(std::move(line));
    }
    if (mismatch_words.empty()) mismatch_words = "does not match " + check.proof->shown;
  }
  if (mismatch_words.empty()) return;
  // A stop that came meanwhile is the run's end, not what the check found.
  take_stop_before_done();
  // The whole file's difference is the failure's own line; parts that
  // differ each have one of their own before it.
  raise_fatal_error(error::media_error, destination_name_, whole_difference.empty() ? mismatch_words : whole_difference,
                    std::move(details));
}

void Verification::say_what_was_proven(const std::vector<Check>& found, Verdict& verdict) const {
  for (const Proof* proof : verdict.used) {
    if (!verdict.proven.contains(proof)) continue;
    const auto parts = verdict.parts_proven.find(proof);
    verdict.notes.push_back(proof->shown + ": OK" +
                            (parts == verdict.parts_proven.end() ? "" : ", " + counted(parts->second, "part")));
  }
  // Parts of a split whose proof speaks of parts, but not of these.
  std::map<const Proof*, std::vector<std::string>> unnamed;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    if (!source.split || !splits_[*source.split].proof) continue;
    const Proof* proof = &*splits_[*source.split].proof;
    if (!verdict.parts_proven.contains(proof)) continue;
    const bool checked = std::any_of(found.begin(), found.end(), [&](const Check& c) { return c.proof_of == i; });
    if (!checked) unnamed[proof].push_back(source.name);
  }
  for (const auto& [proof, names] : unnamed)
    verdict.notes.push_back(proof->shown + ": says nothing of " + joined(names));
  for (const Proof* proof : verdict.used) {
    for (const std::string& signature : proof->signatures) {
      verdict.notes.push_back(signature + ": signature not checked");
    }
  }
}

std::string Verification::md5_of_stretch(std::uint64_t start, std::uint64_t length) {
  const std::unique_ptr<Digest> md5 = digests_.start(DigestKind::md5);
  const CallResult opened = files_.open(destination_, OpenMode::read_existing);
  if (!md5 || opened < 0) return "";
  const int descriptor = static_cast<int>(opened);
  std::string piece(std::size_t{1} << 20, '\0');
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
    const CallResult got = files_.read_at(descriptor, std::span(piece).first(want), start + done);
    if (got <= 0) break;
    md5->add(std::span(piece).first(static_cast<std::size_t>(got)));
    done += static_cast<std::uint64_t>(got);
  }
  files_.close(descriptor);
  return md5->hex();
}

void Verification::mend(const Proof& proof, const std::vector<Check>& found, std::vector<DigestBehind::Stream>& results,
                        Verdict& verdict) {
  const Par2Index& index = *proof.par2;
  // Each file of the recovery set where its bytes are: the destination's
  // stretch a check reads, else the file itself beside the index.
  std::vector<MendFile> set_files;
  std::vector<std::vector<std::size_t>> damaged;
  bool any_damaged = false;
  for (const Par2Id& id : index.recovery_set) {
    const auto file =
        std::find_if(index.files.begin(), index.files.end(), [&](const Par2File& f) { return f.id == id; });
    if (file == index.files.end()) {
      verdict.not_mended[&proof] = {proof.shown + ": not mended, it does not describe every file its recovery covers"};
      return;
    }
    MendFile at{&*file, "", 0, false};
    const auto check = std::find_if(found.begin(), found.end(), [&](const Check& c) { return c.said.par2 == &*file; });
    FileStatus status;
    bool proven = false;  // its whole MD5 matched: no slice of it is damaged
    if (check != found.end()) {
      at = MendFile{&*file, destination_, check->start, true};
      proven = check->stream && difference_of(*check, results[*check->stream]).empty();
    } else if (files_.entry_status(proof.directory + file->name, status) == 0 && status.type == FileType::regular) {
      at = MendFile{&*file, proof.directory + file->name, 0, false};
    }
    std::vector<std::size_t> lost;
    if (!at.path.empty() && !proven)
      lost = damaged_slices(file->slices, slice_checksums(at.path, at.start, file->length, index.slice_size));
    any_damaged = any_damaged || !lost.empty() || at.path.empty();
    set_files.push_back(std::move(at));
    damaged.push_back(std::move(lost));
  }
  if (!any_damaged) return;
  // Each slice said by the part that holds its first byte.
  const auto holder = [&](std::size_t f, std::size_t slice) -> std::optional<std::size_t> {
    const std::uint64_t at = set_files[f].start + std::uint64_t{slice} * index.slice_size;
    for (std::size_t i = 0; i < sources_.size() && set_files[f].written_there; ++i) {
      if (at >= sources_[i].start && at < sources_[i].end) return i;
    }
    return std::nullopt;
  };
  std::size_t lost = 0;
  std::string first_damaged = destination_name_;
  for (std::size_t f = 0; f < set_files.size(); ++f) {
    lost += set_files[f].path.empty() ? (set_files[f].file->length + index.slice_size - 1) / index.slice_size
                                      : damaged[f].size();
    if (lost > 0 && first_damaged == destination_name_ && !damaged[f].empty()) {
      if (const auto source = holder(f, damaged[f].front())) first_damaged = sources_[*source].name;
    }
  }
  CopyProgress shown(progress_, now_);
  constexpr std::uint64_t per_mille = 1000;
  const auto step = [&](double share) {
    // A stop ends the mend as it ends a copy; what was written stays.
    take_stop_before_done();
    Progress progress{first_damaged, static_cast<std::uint64_t>(share * per_mille), per_mille};
    progress.mending = lost;
    shown.report(progress);
  };
  // The arithmetic on every core but this one's.
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  Mending mending(files_, digests_, &threads_, cores - 1, mend_memory_, step);
  std::vector<std::string> skipped;
  const std::vector<RecoveryPacket> packets = recovery_packets(proof, &skipped);
  std::variant<Mended, std::string> outcome = mending.mend(index, set_files, damaged, packets);
  if (const std::string* why = std::get_if<std::string>(&outcome)) {
    skipped.push_back(proof.shown + ": not mended, " + *why);
    verdict.not_mended[&proof] = std::move(skipped);
    return;
  }
  const Mended& mended = std::get<Mended>(outcome);
  for (const RecoveryPacket* passed : mended.passed_over) {
    skipped.push_back(passed->shown + ": a damaged recovery slice at byte " + with_thousands(passed->offset) +
                      ", passed over");
  }
  verdict.notes.insert(verdict.notes.end(), skipped.begin(), skipped.end());
  std::map<std::size_t, std::size_t> by_source;
  for (std::size_t f = 0; f < set_files.size(); ++f) {
    for (const std::size_t slice : mended.slices[f]) {
      if (const auto source = holder(f, slice)) ++by_source[*source];
    }
  }
  for (const auto& [source, count] : by_source) {
    const std::string& name = sources_[source].name;
    verdict.notes.push_back(
        name + (rebuilt_.contains(name) ? ": missing, rebuilt" : ": " + counted(count, "damaged slice") + " mended") +
        " from " + joined(mended.volumes));
  }
  // The checks it mended, digested again over what is there now.
  for (std::size_t f = 0; f < set_files.size(); ++f) {
    if (mended.slices[f].empty()) continue;
    for (const Check& check : found) {
      if (check.proof != &proof || !check.stream || check.said.par2 != set_files[f].file) continue;
      results[*check.stream].digest = md5_of_stretch(check.start, check.said.par2->length);
    }
  }
}

std::vector<std::string> Verification::check() {
  std::vector<Check> found = checks();
  Verdict verdict;
  say_what_proofs_cannot(found, verdict);
  std::vector<DigestBehind::Stream> results = digests_for(found);
  std::set<const Proof*> mended;
  for (const Check& check : found) {
    if (!check.said.par2 || !check.stream || difference_of(check, results[*check.stream]).empty()) continue;
    if (mended.insert(check.proof).second) mend(*check.proof, found, results, verdict);
  }
  compare(found, results, verdict);
  say_what_was_proven(found, verdict);
  return std::move(verdict.notes);
}

}  // namespace linkweft

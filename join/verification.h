#pragma once
// The check of a join against the proofs that came with its parts: the
// checksum files (companions.h) and PAR2 sets (par2_index.h) beside them.
//
// Which proof speaks of what:
//   - a split's proof is the first found for its stem ("film.mkv" for
//     film.mkv.001): the stem's own checksum files, its PAR2 index, else a
//     list over the parts' directory that names the stem or a part. Its
//     lines for parts prove each part that the run appends; its line for the
//     stem proves the destination when the run's sources are every part of
//     that split, each once;
//   - else the destination's own, found the same way for its name, proves
//     the destination.
// The destination is checked as it stands on its medium after the flush,
// old bytes past the join included: its size where the proof gives one,
// then its digest. Each digest is computed behind the copy
// (digest_behind.h), the destination's and each part's stretch of it, so
// that no byte is read twice; only a proof that the run could not know
// before the copy (parts typed one by one) is read for at the end. Without
// a proof nothing is read or computed.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/companions.h"
#include "files/file_system.h"
#include "files/name_sets.h"
#include "files/par2_index.h"
#include "join/copy_progress.h"
#include "join/digest_behind.h"
#include "join/digests.h"
#include "join/mending.h"
#include "join/thread_starter.h"

namespace linkweft {

class Verification {
 public:
  // A mend's progress shows on `progress`, paced by `now`, and holds at
  // most `mend_memory` bytes of slices.
  Verification(FileSystem& files, ThreadStarter& threads, Digests& digests, ProgressDisplay& progress,
               CopyProgress::Now now, std::size_t mend_memory = Mending::default_memory);

  // The destination, named `name` (a cut name, as typed), is open as the
  // file `identity`; `written_by_others` when another channel writes it
  // too (it is report.txt), so that nothing is final before the end.
  void destination_opened(std::string_view name, const FileIdentity& identity, bool written_by_others);

  // Bytes are about to be appended. The first time, the destination's own
  // proof is looked for: in `listing` when that is the listing just made of
  // `directory` (as written) and the destination lies there, else in a
  // listing of its own.
  void before_appending(std::string_view directory = {}, const std::vector<std::string>* listing = nullptr);

  // The parts of `split` named `parts` (as a reply would give them, in
  // `directory` as written, whose entries are `entries`) are about to be
  // appended, `whole` when they are every part of it and nothing else is.
  // Its proof is looked for among the entries. Returns a part the proof
  // names that is not there, which no size can show missing, and the
  // proof's name.
  struct Missing {
    std::string part;
    std::string proof;
  };
  std::optional<Missing> split_taken(std::string_view directory, const NameSet& split,
                                     const std::vector<std::string>& parts, const std::vector<std::string>& entries,
                                     bool whole);

  // The parts of `split` (in `directory` as written, whose entries are
  // `entries`) that are missing but that its proof, a PAR2 index over the
  // parts, describes, when the recovery slices beside are enough to
  // rebuild them all: each named as a reply would give it, with its length.
  // Nothing when any missing part cannot be rebuilt so. Those it gives are
  // said to be rebuilt when the mend has.
  struct Rebuilt {
    std::string part;
    std::uint64_t length = 0;
  };
  std::vector<Rebuilt> parts_to_rebuild(std::string_view directory, const NameSet& split,
                                        const std::vector<std::string>& entries);

  // A source, named as the report names it, is to be appended from
  // `position` of the destination; then it ends at `end`. One `typed` by
  // itself may be a part whose split's proof is looked for now; a part of a
  // take was told of with its split.
  void source_starting(const std::string& name, std::uint64_t position, bool typed);
  void source_appended(std::uint64_t end);

  // The copy has written the destination up to `end`.
  void written_up_to(std::uint64_t end) { behind_.written_up_to(end); }

  // After every file is closed: the lines to show after DONE! for the proofs
  // that apply ("film.mkv.sha256: OK", "film.mkv.sfv: OK, 47 parts",
  // "film.mkv.md5: unreadable", "SHA256SUMS.asc: signature not checked").
  // A part or a destination that does not match raises 72, each difference
  // named with both digests on a line of its own; a digest the library
  // refuses raises 51; a destination that cannot be read back, its read's
  // number.
  std::vector<std::string> check();

 private:
  struct Proof {
    std::string shown;  // as the user would name it
    ChecksumForm form = ChecksumForm::sums;
    std::optional<DigestKind> kind;
    bool readable = false;
    bool of_its_own = false;  // named for one file, not a list
    std::vector<ChecksumLine> lines;
    std::optional<Par2Index> par2;
    std::vector<std::string> volumes;     // a PAR2 index's, as found on the disk
    std::vector<std::string> signatures;  // beside it, in the same directory
    std::string path;                     // as found on the disk
    std::string directory;                // as found, ending in its separator
    std::string directory_shown;          // as written
  };
  // What a proof says of one file: its digest, or its PAR2 description.
  struct Said {
    DigestKind kind = DigestKind::md5;
    std::string digest;
    std::optional<std::uint64_t> size;
    const Par2File* par2 = nullptr;
  };
  struct SplitProof {
    std::string directory;  // as written
    std::string stem;
    NameSet split;
    std::optional<Proof> proof;
    bool whole = false;  // the take was every part
  };
  struct Source {
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<std::size_t> split;   // into splits_
    std::optional<std::size_t> stream;  // behind_'s, of its stretch
  };
  // A digest to be checked, and where it comes from.
  struct Verdict;
  struct Check {
    std::string subject;   // the part or the destination
    std::size_t proof_of;  // the source's index, or sources_.size() for the destination
    Said said;
    const Proof* proof;
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
    std::optional<std::size_t> stream;
  };

  // `directory` (as written) as found on the disk; "" for the current one.
  std::string found_directory(std::string_view directory);
  // The proof for the file `name` in `directory` (as written), among
  // `entries`, the directory's listing: its own checksum files or PAR2
  // index, else the first list over the directory that names it or a name
  // `also_wanted` takes.
  std::optional<Proof> proof_among(std::string_view directory, std::string_view name,
                                   const std::vector<std::string>& entries,
                                   const std::function<bool(std::string_view)>& also_wanted);
  std::optional<Proof> read_proof(const std::string& found, const std::string& shown, const CompanionName& name,
                                  const std::function<bool(std::string_view)>& wanted,
                                  const std::vector<std::string>& entries);
  // The recovery slices that `proof`'s PAR2 index and volumes hold, each
  // whole packet's place; and their count, damaged ones too.
  // A volume passed over is said in `skipped`, a line each.
  std::vector<RecoveryPacket> recovery_packets(const Proof& proof, std::vector<std::string>* skipped = nullptr);
  std::size_t recovery_slices(const Proof& proof);
  // Where a stretch that does not match its PAR2 description is damaged:
  // the slices whose MD5 and CRC-32 differ, named by the parts that hold
  // them; then, the first time for its proof, why they were not mended.
  std::vector<std::string> slices_said(const Check& check, Verdict& verdict);
  // What `proof` says of the file `name`; `own_name` when the proof is named
  // for it (a digest alone speaks of it then).
  std::optional<Said> said_of(const Proof& proof, std::string_view name, bool own_name) const;
  // The split a source named `name` is a part of, its proof looked for once
  // (`looking` in its directory when none is known yet).
  std::optional<std::size_t> split_of(const std::string& name, bool looking);
  void look_for_destination_proof(const std::vector<std::string>* listing);
  // Starts a digest of `kind` behind the copy from `start`; its stream.
  std::optional<std::size_t> stream_from(DigestKind kind, std::uint64_t start);
  // The checks that apply at the end, whole file first.
  std::vector<Check> checks();
  std::optional<Check> whole_check();
  // The split whose every part, each once, the run's sources are.
  std::optional<std::size_t> split_the_sources_are();
  // The MD5 and CRC-32 of each slice of the stretch of `length` bytes from
  // `start` of the file at `path`, the last padded with zeros.
  std::vector<Par2Slice> slice_checksums(const std::string& path, std::uint64_t start, std::uint64_t length,
                                         std::uint64_t slice_size);
  // Digests `checks` lack from the destination read back now.
  void digest_the_rest(std::vector<Check>& checks, std::vector<DigestBehind::Stream>& results);
  // Every digest the checks need: those behind the copy, then the rest.
  std::vector<DigestBehind::Stream> digests_for(std::vector<Check>& checks);

  // What the checks found, for the lines after DONE!.
  struct Verdict {
    std::vector<std::string> notes;
    std::vector<const Proof*> used;  // in the order first drawn on
    std::map<const Proof*, std::size_t> parts_proven;
    std::set<const Proof*> proven;
    // Why a proof's damage was not mended, and the PAR2 files passed over
    // on the way, a line each.
    std::map<const Proof*, std::vector<std::string>> not_mended;
    bool in_use(const Proof* proof) const;
    void use(const Proof* proof);
  };
  // The proofs that apply but say nothing: unreadable, or silent of it.
  void say_what_proofs_cannot(const std::vector<Check>& found, Verdict& verdict) const;
  // What differs between `check` and the digest `got`, in words; "" for
  // nothing.
  std::string difference_of(const Check& check, const DigestBehind::Stream& got) const;
  // Where `proof`'s recovery set is damaged and the recovery slices beside
  // can mend it, mends the destination and the digests of the checks it
  // proves, and says so; else keeps why not for the failure's lines.
  void mend(const Proof& proof, const std::vector<Check>& found, std::vector<DigestBehind::Stream>& results,
            Verdict& verdict);
  // The MD5 of the destination's `length` bytes from `start`, read back.
  std::string md5_of_stretch(std::uint64_t start, std::uint64_t length);
  // Raises 72, each difference on a line of its own, when any check fails.
  void compare(const std::vector<Check>& found, const std::vector<DigestBehind::Stream>& results, Verdict& verdict);
  void say_what_was_proven(const std::vector<Check>& found, Verdict& verdict) const;

  FileSystem& files_;
  DigestBehind behind_;
  ThreadStarter& threads_;
  Digests& digests_;
  ProgressDisplay& progress_;
  CopyProgress::Now now_;
  std::size_t mend_memory_;
  std::string destination_;  // as found on the disk
  std::string destination_name_;
  FileIdentity destination_identity_;
  bool written_by_others_ = false;
  bool destination_looked_for_ = false;
  std::optional<Proof> destination_proof_;
  std::optional<std::size_t> destination_stream_;
  std::vector<SplitProof> splits_;
  std::optional<std::size_t> whole_split_;  // the split a take was whole of
  std::optional<std::size_t> whole_stream_;
  std::size_t sources_before_whole_ = 0;
  std::vector<Source> sources_;
  std::set<std::string> rebuilt_;  // parts missing, to be rebuilt
};

}  // namespace linkweft

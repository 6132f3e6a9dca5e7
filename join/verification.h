#pragma once
// The check of a join against the checksum file that came with its parts
// (companions.h): the one beside the parts, named for the split's stem, when
// the run's sources are every part of one split; else the one beside the
// destination, named for it. The destination is checked as it stands on its
// medium after the flush, old bytes past the join included: its size, where
// the checksum file gives one, then its digest. The digest is computed
// behind the copy (digest_behind.h) once the checksum file is known, so that
// little is left to read at the end. Without a checksum file nothing is
// read or computed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/companions.h"
#include "files/file_system.h"
#include "join/digest_behind.h"
#include "join/digests.h"
#include "join/thread_starter.h"

namespace linkweft {

class Verification {
 public:
  Verification(FileSystem& files, ThreadStarter& threads, Digests& digests);

  // The destination, named `name` (a cut name, as typed), is open as the
  // file `identity`; `written_by_others` when another channel writes it
  // too (it is report.txt), so that nothing is final before the end.
  void destination_opened(std::string_view name, const FileIdentity& identity, bool written_by_others);

  // Bytes are about to be appended. The first time, the destination's own
  // checksum file is looked for and its digest started: in `listing` when
  // that is the listing just made of `directory` (as written) and the
  // destination lies there, else in a listing of its own.
  void before_appending(std::string_view directory = {}, const std::vector<std::string>* listing = nullptr);

  // A pattern took the whole of the one split whose stem is `stem` in the
  // directory `directory` (as written), whose entries it listed as
  // `entries`, its `parts` parts and nothing else: its checksum file, if
  // any, is looked for there, and the digest started for it.
  void set_taken(std::string_view directory, std::string_view stem, const std::vector<std::string>& entries,
                 std::size_t parts);

  // A source was appended, named as the report names it.
  void source_appended(std::string name) { sources_.push_back(std::move(name)); }

  // The copy has written the destination up to `end`.
  void written_up_to(std::uint64_t end) { behind_.written_up_to(end); }

  // After every file is closed: the line to show after DONE! when a
  // checksum file applies ("film.mkv.sha256: OK", or "film.mkv.md5:
  // unreadable" for one that cannot be read or understood). A destination
  // that does not match raises 72; one that cannot be read back, its
  // read's number.
  std::optional<std::string> check();

 private:
  struct Companion {
    std::string shown;  // as the user would name it
    std::optional<Expected> expected;
  };

  // `directory` (as written) as found on the disk; "" for the current one.
  std::string found_directory(std::string_view directory);
  // The checksum file for `file_name` in the directory `directory` (as
  // written), the first of companion_names() there in any case.
  std::optional<Companion> companion_of(std::string_view directory, std::string_view file_name);
  // As companion_of, among `entries`, the listing of `directory`, which is
  // `found` on the disk ("" for the current directory).
  std::optional<Companion> companion_among(std::string_view directory, const std::string& found,
                                           std::string_view file_name, const std::vector<std::string>& entries);
  // The one that applies at the end.
  std::optional<Companion> companion_at_the_end();
  void look_for_destination_companion(const std::vector<std::string>* listing);
  void start_behind(const Companion& companion);

  FileSystem& files_;
  DigestBehind behind_;
  ThreadStarter& threads_;
  Digests& digests_;
  std::string destination_;  // as found on the disk
  std::string destination_name_;
  FileIdentity destination_identity_;
  bool written_by_others_ = false;
  bool destination_looked_for_ = false;
  std::optional<Companion> destination_companion_;
  // The set a pattern took, as its directory (as written) and stem, and its
  // checksum file: the one that applies at the end when the sources are
  // that set.
  struct TakenSet {
    std::string directory;
    std::string stem;
    std::optional<Companion> companion;
    std::size_t sources_before = 0;  // appended before the take
    std::size_t parts = 0;
  };
  std::optional<TakenSet> taken_set_;
  std::vector<std::string> sources_;
};

}  // namespace linkweft

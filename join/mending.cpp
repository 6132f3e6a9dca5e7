#include "join/mending.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "files/par2_recovery.h"
#include "join/plain_words.h"

namespace linkweft {

namespace {

// One input slice of the set: its file (an index into the files given),
// its number in that file and in the whole set.
struct SliceAt {
  std::size_t file;
  std::size_t number;
  std::size_t global;
};

// A file opened for the mend, closed with it.
class Opened {
 public:
  Opened(FileSystem& files, const std::string& path, OpenMode mode) : files_(files) {
    const CallResult opened = path.empty() ? -1 : files.open(path, mode);
    if (opened >= 0) descriptor_ = static_cast<int>(opened);
  }
  ~Opened() {
    if (descriptor_ >= 0) files_.close(descriptor_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

  bool is_open() const { return descriptor_ >= 0; }

  // Fills `into` from `offset`, as far as the file goes; the rest zeros.
  // How many bytes the file gave, or nothing when a read failed.
  std::optional<std::size_t> read(std::span<unsigned char> into, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < into.size()) {
      const std::span<char> rest(reinterpret_cast<char*>(into.data()) + got, into.size() - got);
      const CallResult read = files_.read_at(descriptor_, rest, offset + got);
      if (read < 0) return std::nullopt;
      if (read == 0) break;
      got += static_cast<std::size_t>(read);
    }
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), 0);
    return got;
  }

  bool write(std::span<const unsigned char> bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::span<const char> rest(reinterpret_cast<const char*>(bytes.data()) + done, bytes.size() - done);
      const CallResult written = files_.write_at(descriptor_, rest, offset + done);
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
    }
    return true;
  }

 private:
  FileSystem& files_;
  int descriptor_ = -1;
};

std::uint64_t slices_in(std::uint64_t length, std::uint64_t slice_size) {
  return (length + slice_size - 1) / slice_size;
}

}  // namespace

Mending::Mending(FileSystem& files, Digests& digests, ThreadStarter* threads, std::size_t workers, std::size_t memory,
                 std::function<void(double)> step)
    : files_(files),
      digests_(digests),
      threads_(threads),
      workers_(threads != nullptr ? workers : 0),
      memory_(memory),
      step_(std::move(step)) {}

void Mending::multiply_add_all(const std::vector<std::span<const unsigned char>>& from,
                               const std::vector<gf16::Multiplier>& factors,
                               std::vector<std::vector<unsigned char>>& into, std::size_t width) {
  // Each thread its own stretch of every sum, a block at a time, so that
  // the block of every sum and of each input stays in the core's cache.
  constexpr std::size_t block = 4096;
  const std::size_t parts = std::min(workers_ + 1, std::max<std::size_t>(1, width / (4 * block)));
  const std::size_t share = (width / parts + block - 1) / block * block;
  const auto work = [&](std::size_t part) {
    const std::size_t end = std::min(width, (part + 1) * share);
    for (std::size_t at = part * share; at < end; at += block) {
      const std::size_t count = std::min(block, end - at);
      for (std::size_t b = 0; b < from.size(); ++b) {
        for (std::size_t j = 0; j < into.size(); ++j) {
          factors[b * into.size() + j].multiply_add(from[b].subspan(at, count), std::span(into[j]).subspan(at, count));
        }
      }
    }
  };
  std::vector<std::thread> started;
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      started.push_back(threads_->start_thread([&work, part] { work(part); }));
    } catch (const std::system_error&) {
      work(part);  // where no thread can be had, here
    }
  }
  work(0);
  for (std::thread& thread : started) thread.join();
}

namespace {

// Whether the packet at `packet` proves whole by its MD5, read through.
bool proves_whole(FileSystem& files, Digests& digests, const RecoveryPacket& packet, std::uint64_t slice_size) {
  Opened volume(files, packet.path, OpenMode::read_existing);
  const std::unique_ptr<Digest> md5 = digests.start(DigestKind::md5);
  if (!volume.is_open() || !md5) return false;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(slice_size + 68, 1 << 20)));
  const std::uint64_t length = par2_header_size + par2_exponent_size + slice_size;
  std::string stored;
  for (std::uint64_t at = 0; at < length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), length - at));
    const std::optional<std::size_t> got = volume.read(std::span(bytes).first(want), packet.offset + at);
    if (!got || *got != want) return false;
    std::span<const unsigned char> piece = std::span(bytes).first(want);
    // The header's MD5 covers the packet from the set's id on.
    if (at == 0) {
      stored.assign(reinterpret_cast<const char*>(piece.data()) + 16, 16);
      piece = piece.subspan(32);
    }
    md5->add(std::span(reinterpret_cast<const char*>(piece.data()), piece.size()));
    at += want;
  }
  std::string hex;
  for (const char byte : stored) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[static_cast<unsigned char>(byte) >> 4];
    hex += digits[static_cast<unsigned char>(byte) & 0x0F];
  }
  return md5->hex() == hex;
}

}  // namespace

std::variant<Mended, std::string> Mending::mend(const Par2Index& index, const std::vector<MendFile>& files,
                                                const std::vector<std::vector<std::size_t>>& damaged,
                                                const std::vector<RecoveryPacket>& packets) {
  const std::uint64_t slice_size = index.slice_size;
  std::vector<SliceAt> inputs;
  std::vector<SliceAt> missing;
  std::size_t global = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::uint64_t count = slices_in(files[f].file->length, slice_size);
    for (std::size_t s = 0; s < count; ++s, ++global) {
      const bool lost = files[f].path.empty() || std::ranges::binary_search(damaged[f], s);
      (lost ? missing : inputs).push_back(SliceAt{f, s, global});
    }
  }
  Mended mended{std::vector<std::vector<std::size_t>>(files.size()), {}, {}};
  if (missing.empty()) return mended;
  // A recovery slice found twice (a volume and its copy) counts once.
  std::set<std::uint32_t> exponents_here;
  for (const RecoveryPacket& packet : packets) exponents_here.insert(packet.exponent);
  const std::size_t here = exponents_here.size();
  if (here < missing.size()) {
    return "needs " + counted(missing.size() - here, "more recovery slice") + "; " + std::to_string(here) +
           (here == 1 ? " is" : " are") + " here";
  }
  // The first recovery slices that prove whole, as many as are missing.
  std::vector<const RecoveryPacket*> chosen;
  std::set<std::uint32_t> exponents_chosen;
  for (const RecoveryPacket& packet : packets) {
    if (chosen.size() == missing.size()) break;
    if (exponents_chosen.contains(packet.exponent)) continue;
    if (proves_whole(files_, digests_, packet, slice_size)) {
      exponents_chosen.insert(packet.exponent);
      chosen.push_back(&packet);
    } else {
      mended.passed_over.push_back(&packet);
    }
  }
  if (chosen.size() < missing.size()) {
    return "needs " + counted(missing.size() - chosen.size(), "more recovery slice") + "; " +
           counted(mended.passed_over.size(), "damaged one") + " among the " + std::to_string(here) + " here";
  }
  const std::size_t m = missing.size();
  // In memory besides the stripes: the matrix, its copy and its inverse,
  // and the factors of a batch of input slices and of a rebuilt row.
  constexpr std::size_t batch = 16;
  const std::uint64_t fixed =
      3 * std::uint64_t{m} * m * sizeof(gf16::Word) + (batch + 1) * m * sizeof(gf16::Multiplier);
  const std::uint64_t least = fixed + (2 * m + batch) * 4;
  if (least > memory_) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    return "needs " + std::to_string((least + mib - 1) / mib) + " MiB of memory to solve for " + counted(m, "slice") +
           "; --mend-memory allows " + std::to_string(memory_ / mib) + " MiB";
  }
  std::vector<std::size_t> columns;
  for (const SliceAt& slice : missing) columns.push_back(slice.global);
  std::vector<std::uint32_t> exponents;
  for (const RecoveryPacket* packet : chosen) exponents.push_back(packet->exponent);
  const std::optional<gf16::Matrix> solution = gf16::inverted(gf16::recovery_matrix(columns, exponents));
  if (!solution) return "its recovery slices cannot be solved for the damaged ones";

  // The rest holds a stretch of each recovery slice, of a batch of input
  // slices and of each slice rebuilt, the same stretch of each.
  const std::size_t fits =
      std::max<std::size_t>(4, static_cast<std::size_t>((memory_ - fixed) / (2 * m + batch) / 4 * 4));
  const std::size_t stripe = static_cast<std::size_t>(std::min<std::uint64_t>(slice_size, fits));
  std::vector<std::vector<unsigned char>> sums(m, std::vector<unsigned char>(stripe));
  std::vector<std::vector<unsigned char>> inputs_read(std::min(batch, std::max<std::size_t>(inputs.size(), m)),
                                                      std::vector<unsigned char>(stripe));
  std::vector<std::unique_ptr<Opened>> opened;
  for (const MendFile& file : files) {
    opened.push_back(std::make_unique<Opened>(
        files_, file.path, file.written_there ? OpenMode::read_write_existing : OpenMode::read_existing));
    if (!file.path.empty() && !opened.back()->is_open()) return file.path + " cannot be opened to mend it";
  }
  std::map<std::string, std::unique_ptr<Opened>> volumes;
  for (const RecoveryPacket* packet : chosen) {
    auto& volume = volumes[packet->path];
    if (!volume) volume = std::make_unique<Opened>(files_, packet->path, OpenMode::read_existing);
  }
  std::vector<std::unique_ptr<Digest>> md5s;
  std::vector<std::unique_ptr<Digest>> crcs;
  for (std::size_t i = 0; i < m; ++i) {
    md5s.push_back(digests_.start(DigestKind::md5));
    crcs.push_back(digests_.start(DigestKind::crc32));
    if (!md5s.back() || !crcs.back()) return "MD5 is refused by the digest library here";
  }
  const double work = static_cast<double>(slices_in(slice_size, stripe)) * static_cast<double>(inputs.size() + m);
  double done = 0;
  for (std::uint64_t from = 0; from < slice_size; from += stripe) {
    const std::size_t width = static_cast<std::size_t>(std::min<std::uint64_t>(stripe, slice_size - from));
    // Each sum starts as its recovery slice's stretch...
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint64_t data = chosen[j]->offset + par2_header_size + par2_exponent_size + from;
      const std::optional<std::size_t> got = volumes[chosen[j]->path]->read(std::span(sums[j]).first(width), data);
      if (!got || *got != width) return chosen[j]->shown + " cannot be read";
    }
    // ...less what each whole input slice gives to it, a batch at a time.
    for (std::size_t first = 0; first < inputs.size(); first += batch) {
      const std::size_t count = std::min(batch, inputs.size() - first);
      std::vector<std::span<const unsigned char>> read;
      std::vector<gf16::Multiplier> factors;
      for (std::size_t b = 0; b < count; ++b) {
        const SliceAt& slice = inputs[first + b];
        const MendFile& file = files[slice.file];
        const std::uint64_t offset = std::uint64_t{slice.number} * slice_size + from;
        const std::uint64_t left = offset < file.file->length ? file.file->length - offset : 0;
        const std::span<unsigned char> piece = std::span(inputs_read[b]).first(width);
        const std::optional<std::size_t> got =
            left > 0 ? opened[slice.file]->read(piece.first(std::min<std::uint64_t>(width, left)), file.start + offset)
                     : std::optional<std::size_t>(0);
        if (!got) return file.path + " cannot be read to mend it";
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(*got), piece.end(), 0);
        read.push_back(piece);
        const gf16::Word constant = gf16::input_constant(slice.global);
        for (std::size_t j = 0; j < m; ++j) factors.emplace_back(gf16::power(constant, exponents[j]));
      }
      multiply_add_all(read, factors, sums, width);
      done += static_cast<double>(count);
      if (step_) step_(done / work);
    }
    // Each missing slice's stretch from the sums.
    std::vector<std::vector<unsigned char>> rebuilt(m, std::vector<unsigned char>(width));
    std::vector<std::span<const unsigned char>> all_sums;
    for (const std::vector<unsigned char>& sum : sums) all_sums.emplace_back(std::span(sum).first(width));
    for (std::size_t i = 0; i < m; ++i) {
      std::vector<gf16::Multiplier> row;
      for (std::size_t j = 0; j < m; ++j) row.emplace_back(solution->at(i, j));
      std::vector<std::vector<unsigned char>> one(1, std::vector<unsigned char>(width));
      multiply_add_all(all_sums, row, one, width);
      rebuilt[i] = std::move(one.front());
    }
    for (std::size_t i = 0; i < m; ++i) {
      const std::span<const unsigned char> out = rebuilt[i];
      const std::span<const char> as_chars(reinterpret_cast<const char*>(out.data()), out.size());
      md5s[i]->add(as_chars);
      crcs[i]->add(as_chars);
      const MendFile& file = files[missing[i].file];
      const std::uint64_t offset = std::uint64_t{missing[i].number} * slice_size + from;
      if (file.written_there && offset < file.file->length) {
        const std::size_t real = static_cast<std::size_t>(std::min<std::uint64_t>(width, file.file->length - offset));
        if (!opened[missing[i].file]->write(out.first(real), file.start + offset)) {
          return file.path + " cannot be written to mend it";
        }
      }
      done += 1;
      if (step_) step_(done / work);
    }
  }
  // What was rebuilt is what the index says each slice holds.
  for (std::size_t i = 0; i < m; ++i) {
    const SliceAt& slice = missing[i];
    const Par2File& file = *files[slice.file].file;
    const bool known = slice.number < file.slices.size();
    if (!known || md5s[i]->hex() != file.slices[slice.number].md5 ||
        crcs[i]->hex() != file.slices[slice.number].crc32) {
      return "its rebuilt slices do not match what it says of them";
    }
    mended.slices[slice.file].push_back(slice.number);
  }
  for (const RecoveryPacket* packet : chosen) {
    if (std::ranges::find(mended.volumes, packet->shown) == mended.volumes.end()) {
      mended.volumes.push_back(packet->shown);
    }
  }
  return mended;
}

}  // namespace linkweft

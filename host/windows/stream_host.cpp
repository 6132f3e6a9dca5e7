#include "host/windows/stream_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "frame/pending_break.h"

namespace linkweft {

namespace {

constexpr DWORD escape_pause_ms = 30;
constexpr DWORD pause_step_ms = 5;

DWORD bytes_in_pipe(HANDLE pipe) {
  DWORD available = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 ? available : 0;
}

}  // namespace

StreamKeySource::StreamKeySource(HANDLE input) : input_(input), is_pipe_(GetFileType(input) == FILE_TYPE_PIPE) {}

std::optional<Keystroke> StreamKeySource::wait_key() {
  for (;;) {
    if (break_pending()) return std::nullopt;
    if (const auto key = decoder_.take()) {
      if (*key != break_key) return key;
      set_pending_break();
      return std::nullopt;
    }
    if (ended_) {
      set_pending_break();
      return std::nullopt;
    }
    if (decoder_.waiting_for_more() && !more_comes_soon()) {
      decoder_.flush_incomplete();
      continue;
    }
    read_some();
  }
}

void StreamKeySource::discard_typeahead() {
  decoder_.clear();
  if (ended_) return;
  if (!is_pipe_) {
    SetFilePointerEx(input_, LARGE_INTEGER{}, nullptr, FILE_END);
    return;
  }
  // What is there now, never more, so an endless input cannot keep us here.
  std::array<char, 256> scratch;
  for (DWORD left = bytes_in_pipe(input_); left > 0;) {
    DWORD got = 0;
    const DWORD wanted = std::min<DWORD>(left, scratch.size());
    if (ReadFile(input_, scratch.data(), wanted, &got, nullptr) == 0 || got == 0) return;
    left -= got;
  }
}

bool StreamKeySource::more_comes_soon() {
  if (!is_pipe_) return true;  // a read answers at once, with bytes or the end
  for (DWORD waited = 0;; waited += pause_step_ms) {
    if (bytes_in_pipe(input_) > 0) return true;
    if (waited >= escape_pause_ms) return false;
    Sleep(pause_step_ms);
  }
}

void StreamKeySource::read_some() {
  std::array<std::uint8_t, 256> bytes;
  DWORD got = 0;
  if (ReadFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) == 0 || got == 0) {
    // The end of a file or of a pipe's writers, or a read that cannot work.
    ended_ = true;
    decoder_.flush_incomplete();
    return;
  }
  decoder_.feed(std::span(bytes).first(got));
}

void StreamOutput::write(std::string_view bytes) {
  while (!output_gone_ && !bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 || written == 0)
      output_gone_ = true;
    else
      bytes.remove_prefix(written);
  }
}

}  // namespace linkweft

#include "host/windows/stream_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "frame/pending_break.h"
#include "host/windows/wide_text.h"

namespace linkweft {

namespace {

constexpr DWORD escape_pause_ms = 30;
constexpr DWORD pause_step_ms = 5;
// How often a pipe is looked at while a break may come: a pipe is no
// object a wait can watch.
constexpr DWORD pipe_watch_ms = 50;

DWORD bytes_in_pipe(HANDLE pipe) {
  DWORD available = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 ? available : 0;
}

// Bytes to read, or the writers gone (a read then finds the end).
bool pipe_ready(HANDLE pipe) {
  DWORD available = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0;
}

}  // namespace

StreamKeySource::StreamKeySource(HANDLE input, HANDLE wake)
    : input_(input),
      wake_(wake),
      is_pipe_(GetFileType(input) == FILE_TYPE_PIPE),
      script_text_(utf8_from_input_code_page) {}

std::optional<Keystroke> StreamKeySource::wait_key() {
  for (;;) {
    if (break_pending()) return std::nullopt;
    if (const auto key = decoder_.take()) {
      if (*key != break_key) return key;
      set_pending_break();
      return std::nullopt;
    }
    if (ended_) {
      set_pending_break(BreakCause::keys_ran_out);
      return std::nullopt;
    }
    if (decoder_.waiting_for_more() && !more_comes_soon()) {
      decoder_.flush_incomplete();
      continue;
    }
    if (!wait_for_pipe()) return std::nullopt;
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

bool StreamKeySource::wait_for_pipe() {
  if (!is_pipe_ || wake_ == nullptr) return true;
  while (!pipe_ready(input_)) {
    if (WaitForSingleObject(wake_, pipe_watch_ms) == WAIT_OBJECT_0) return false;
  }
  return true;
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
    decoder_.feed(script_text_.end());
    decoder_.end_of_input();
    return;
  }
  decoder_.feed(script_text_.decoded(std::span(bytes).first(got)));
}

std::optional<std::string> utf8_from_input_code_page(std::string_view line) {
  if (line.empty()) return std::string();
  const UINT console = GetConsoleCP();
  const UINT code_page = console != 0 ? console : GetACP();
  const int length = static_cast<int>(line.size());
  const int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, line.data(), length, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, line.data(), length, wide.data(), units);
  // A byte the code page leaves undefined comes back as a C1 control.
  if (std::any_of(wide.begin(), wide.end(), [](wchar_t unit) { return unit >= 0x80 && unit < 0xA0; })) {
    return std::nullopt;
  }
  return utf8_from_utf16(wide);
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

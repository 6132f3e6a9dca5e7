#include "frame/fatal_error.h"

#include <utility>

namespace linkweft {

namespace {
std::uint32_t running_statement = 0;
}

void enter_statement(std::uint32_t program_counter) { running_statement = program_counter; }

std::uint32_t current_statement() { return running_statement; }

void raise_fatal_error(int error_number) { throw FatalError{error_number, running_statement}; }

void raise_fatal_error(int error_number, std::string subject, std::string words) {
  throw FatalError{error_number, running_statement, std::move(subject), std::move(words)};
}

void raise_fatal_error(int error_number, std::string subject, std::string words, std::vector<std::string> details) {
  throw FatalError{error_number, running_statement, std::move(subject), std::move(words), {}, std::move(details)};
}

void raise_system_failure(int error_number, Reason reason) {
  throw FatalError{error_number, running_statement, {}, {}, reason};
}

}  // namespace linkweft

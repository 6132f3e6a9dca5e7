#include "join/statements.h"

#include "frame/fatal_error.h"

namespace linkweft {

namespace {
const statement::Statement* last_row = nullptr;  // the main flow's alone
}

const statement::Statement* statement::entered_last() { return last_row; }

void enter_statement(const statement::Statement& row) {
  last_row = &row;
  enter_statement(row.value);
}

}  // namespace linkweft

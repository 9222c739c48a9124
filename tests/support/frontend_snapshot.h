// A copy of the front end's board and game history length, taken before an
// action that must leave them as they were. Header only: tests/support is
// linked into every test, and only the front end's tests link the front end.
#pragma once

#include <cstdint>
#include <cstring>

#include "frontend/board.h"

namespace test_support {

struct FrontSnapshot {
    frontend::FrontBoard board;
    std::int32_t pieceOn[64];
    int historyIndex;
};

// The board, the piece on every square and the history index as they are now.
inline FrontSnapshot take_front_snapshot() {
    FrontSnapshot s;
    s.board = frontend::Board;
    static_assert(sizeof s.pieceOn == sizeof frontend::PieceOn);
    std::memcpy(s.pieceOn, frontend::PieceOn, sizeof s.pieceOn);
    s.historyIndex = frontend::HistoryIndex;
    return s;
}

} // namespace test_support

// The static exchange evaluator: what a capture (or promotion) wins or loses
// when both sides go on capturing on its destination, cheapest man first,
// each free to stop; and the exchange values of the men it counts.
#pragma once

#include "engine/board.h"

namespace engine {

// Exchange values by piece code (both colours); empty and border cells are 0.
constexpr int VALUE_PAWN = 100;
constexpr int VALUE_KNIGHT = 325;
constexpr int VALUE_BISHOP = 325;
constexpr int VALUE_ROOK = 500;
constexpr int VALUE_QUEEN = 1000;
constexpr int VALUE_KING = 10000;

// Exchange values by piece code, built at compile time so a look-up is one load.
struct PieceValueTable {
    int value[256];
};
constexpr PieceValueTable build_piece_values() {
    PieceValueTable table{};
    const int codes[12] = {WHITE_PAWN,   BLACK_PAWN,   WHITE_KNIGHT, BLACK_KNIGHT,
                           WHITE_BISHOP, BLACK_BISHOP, WHITE_ROOK,   BLACK_ROOK,
                           WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};
    const int values[6] = {VALUE_PAWN, VALUE_KNIGHT, VALUE_BISHOP,
                           VALUE_ROOK, VALUE_QUEEN,  VALUE_KING};
    for (int k = 0; k < 12; k++)
        table.value[codes[k]] = values[k / 2];
    return table;
}
inline constexpr PieceValueTable PIECE_VALUES = build_piece_values();

// Exchange value of the man with this piece code (0 for empty or border).
constexpr int piece_value(int code) {
    return PIECE_VALUES.value[code & 255];
}

// Static exchange on the move's destination, from the mover's side.
int exchange_value(int move, const EngineBoard& board);

} // namespace engine

/*
 * Generates moves into a MoveList and answers questions about single moves and positions. The
 * generators walk the zero-terminated man lists of the side to move, whose king is entry 0, and
 * rely on border cells being neither EMPTY nor enemy to end a ray. Outside check the listed moves
 * may expose the own king, and pseudo_move_is_legal sorts those out; in check, gen_evasions works
 * from a CheckerSet and does its own filtering when asked. Captures with promotions and quiet
 * moves together give the same set as gen_pseudo_moves. Functions taking a non-const board may
 * play a move on it, but take it back before returning.
 */
#include "engine/movegen.h"

#include <initializer_list>

#include "engine/make_move.h"

namespace engine {

namespace {

constexpr int KING_STEPS[] = {-17, -16, -15, -1, 1, 15, 16, 17};

// Appends without a capacity check. gen_en_passant, gen_castling and gen_piece_quiets rely on it
// to add to a list that already holds moves, so they never reset the count.
inline void add_move(MoveList& list, int from, int to, uint16_t flags = MOVE_ORDINARY) {
    list.moves[list.count++] = make_move_word(from, to, flags);
}

// A pawn reaching the last rank becomes four moves: queen, knight, rook, bishop.
inline void push_pawn_move(MoveList& list, int from, int to) {
    if (is_last_rank[to]) {
        add_move(list, from, to, PROMOTE_QUEEN);
        add_move(list, from, to, PROMOTE_KNIGHT);
        add_move(list, from, to, PROMOTE_ROOK);
        add_move(list, from, to, PROMOTE_BISHOP);
    } else {
        add_move(list, from, to);
    }
}

inline bool is_slider(int piece) {
    return !(piece & (KNIGHT_BIT | KING_BIT));
}

void gen_en_passant(MoveList& list, const EngineBoard& board) {
    const int target = board.ep_target;
    if (target == NO_SQUARE) return;
    const int us = board.side_to_move;
    // The pawn to be taken stands one pawn step short of the target, and the capturers stand on
    // either side of it. No edge test is needed, as a border cell never equals a pawn code.
    const int behind = target - pawn_step(us);
    if (board.cells[behind + 1] == pawn_code(us))
        add_move(list, behind + 1, target, MOVE_EN_PASSANT);
    if (board.cells[behind - 1] == pawn_code(us))
        add_move(list, behind - 1, target, MOVE_EN_PASSANT);
}

// Castling, king side first (the order the search relies on). The king's
// own square is not tested: callers are never in check here, and the
// destination is left to pseudo_move_is_legal.
void gen_castling(MoveList& list, const EngineBoard& board) {
    const int us = board.side_to_move;
    const int rights = board.castling & (us == WHITE ? CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN
                                                     : CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
    if (rights == 0) return;
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    const int king = board.piece_list[us][0];
    for (int right = 2 * us; right < 2 * us + 2; ++right) {
        if (!(rights & (1 << right))) continue;
        const CastlingPath& path = board.castling_paths[right];
        if (occupied & path.must_be_empty) continue;
        bool attacked = false;
        for (const int* square = path.king_passes; *square != 0 && !attacked; ++square)
            attacked = square_attacked_by(board, *square, 1 - us);
        if (!attacked) add_move(list, king, path.king_to, MOVE_CASTLE);
    }
}

// Whether the castling king, not in check, stands attacked on its
// destination. The board before the move differs from the one after it on
// the back rank alone; a line along it through the king's square would check
// the king now, one through the rook's destination passes the king's square
// or the squares that must be empty, so only the rook's leaving can open a
// line: the walk past the rook's square finds it (it ends at the rook's
// destination or at the border, which holds no man). Kept out of line: the
// legality test of every other move is inlined where moves are picked.
[[gnu::noinline]] bool castling_lands_attacked(const EngineBoard& board, int king, int king_to) {
    const int them = 1 - board.side_to_move;
    if (square_attacked_by(board, king_to, them)) return true;
    int rook_from, rook_to;
    if (!castling_rook_squares(board, king_to, rook_from, rook_to) || rook_from == king_to)
        return false;
    const int step = rook_from > king_to ? 1 : -1;
    // Example: the king lands on c1, its own rook leaves b1 and an enemy rook stands on a1. The
    // attack test saw b1 blocked; the walk skips b1 and finds a1. If the rook comes from the side
    // of its own destination, the loop ends at rook_to, where the rook will shield the king.
    for (int square = king_to + step; square != rook_to; square += step) {
        const int code = board.cells[square];
        if (square == rook_from || square == king || code == EMPTY) continue;
        return (code & colour_bit(them)) && (code & ROOK_BIT);
    }
    return false;
}

// Appends every quiet move of the piece on `from` (knight/king steps to empty
// cells, slider rays up to the first man).
inline void gen_piece_quiets(MoveList& list, const int* cells, int from, int piece) {
    const int* step = steps_of_code[piece];
    if (is_slider(piece)) {
        for (; *step != 0; ++step)
            for (int to = from + *step; cells[to] == EMPTY; to += *step)
                add_move(list, from, to);
    } else {
        for (; *step != 0; ++step)
            if (cells[from + *step] == EMPTY) add_move(list, from, from + *step);
    }
}

bool contains(const MoveList& list, uint16_t move) {
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i] == move) return true;
    return false;
}

// Evasion generator; with STOP_AT_FIRST it appends nothing and answers
// whether any move would have been appended.
template <bool STOP_AT_FIRST>
bool evasions(MoveList* list, const EngineBoard& board, const CheckerSet& checkers, bool legal) {
    // checkers must hold at least one entry, since squares[0] is read below. Without legal, king
    // steps onto attacked cells and moves of pinned men are listed too, and the caller has to
    // filter them.
    const int us = board.side_to_move;
    const int them = 1 - us;
    const int enemy = colour_bit(them);
    const int* cells = board.cells;
    const int king = board.piece_list[us][0];
    const int p = pawn_step(us);
    const int own_pawn = pawn_code(us);

// The macros let one body serve both uses: with STOP_AT_FIRST they return before the list is
// touched, so evasion_exists may pass a null pointer. The do-while form makes each usable as the
// single statement of an if.
#define EVASION_ADD(from, to, flags)                                                               \
    do {                                                                                           \
        if (STOP_AT_FIRST) return true;                                                            \
        add_move(*list, (from), (to), (flags));                                                    \
    } while (0)
#define EVASION_PAWN(from, to)                                                                     \
    do {                                                                                           \
        if (STOP_AT_FIRST) return true;                                                            \
        push_pawn_move(*list, (from), (to));                                                       \
    } while (0)

    if (!STOP_AT_FIRST) list->count = 0;

    for (int s : KING_STEPS) {
        // stepping along a checking slider's ray away from it stays in check,
        // though the attack test cannot see it while the king blocks the ray
        bool on_ray = false;
        // directions[i] is the step from the king towards the checker, or 0 where there is no ray.
        // With a rook at king + 48 it is 16, so the step to king - 16 is skipped.
        for (int i = 0; i < checkers.count; ++i)
            if (checkers.directions[i] != 0 && s == -checkers.directions[i]) on_ray = true;
        if (on_ray) continue;
        const int to = king + s;
        const int target = cells[to];
        if (target != EMPTY && !(target & enemy)) continue;
        if (legal && square_attacked_by(board, to, them)) continue;
        EVASION_ADD(king, to, MOVE_ORDINARY);
    }
    // Against two checkers no single capture or block is enough, so only the king steps above
    // count.
    if (checkers.count >= 2) return false;

    const int checker = checkers.squares[0];
    for (int from : {checker - p + 1, checker - p - 1}) {
        if (cells[from] != own_pawn) continue;
        // A pinned man can never answer a check from another man: its pin line holds no cell that
        // captures the checker or blocks it. That is why there is no same-line exception here,
        // unlike in pseudo_move_is_legal.
        if (legal && is_pinned_to_king(board, from, us)) continue;
        EVASION_PAWN(from, checker);
    }
    // En passant is tried only when the checker is the pawn that has just made the double step,
    // one pawn step behind the target.
    if (board.ep_target != NO_SQUARE && checker == board.ep_target - p) {
        for (int from : {board.ep_target - p + 1, board.ep_target - p - 1}) {
            if (cells[from] != own_pawn) continue;
            if (legal && is_pinned_to_king(board, from, us)) continue;
            EVASION_ADD(from, board.ep_target, MOVE_EN_PASSANT);
        }
    }
    for (const int* entry = board.piece_list[us] + 1; *entry != 0; ++entry) {
        const int from = *entry;
        // attacker_mask tells from the difference of two squares which kinds of man could attack
        // across it on an empty board; the offset keeps the index from going negative.
        // path_is_clear then settles it for the men actually standing there.
        if (!(attacker_mask[checker - from + DELTA_OFFSET] & cells[from])) continue;
        if (!path_is_clear(board, from, checker)) continue;
        if (legal && is_pinned_to_king(board, from, us)) continue;
        EVASION_ADD(from, checker, MOVE_ORDINARY);
    }

    const int direction = checkers.directions[0];
    if (direction == 0) return false;
    // Visits the empty cells between king and slider; an adjacent slider leaves none. For a
    // checker at king + 48 and direction 16 these are king + 16 and king + 32.
    for (int between = king + direction; between != checker; between += direction) {
        const int below = between - p;
        // The cell is empty, so a pawn can block only by a push. A double step ends on relative
        // rank 7, needs the cell it passes to be empty and starts two steps back. A single step
        // onto the last rank becomes four promotions.
        if (cells[below] == own_pawn) {
            if (!legal || !is_pinned_to_king(board, below, us)) EVASION_PAWN(below, between);
        } else if (cells[below] == EMPTY && relative_rank(between, us) == 7 &&
                   cells[below - p] == own_pawn) {
            if (!legal || !is_pinned_to_king(board, below - p, us))
                EVASION_ADD(below - p, between, MOVE_ORDINARY);
        }
        for (const int* entry = board.piece_list[us] + 1; *entry != 0; ++entry) {
            const int from = *entry;
            if (!(attacker_mask[between - from + DELTA_OFFSET] & cells[from])) continue;
            if (!path_is_clear(board, from, between)) continue;
            if (legal && is_pinned_to_king(board, from, us)) continue;
            EVASION_ADD(from, between, MOVE_ORDINARY);
        }
    }
#undef EVASION_ADD
#undef EVASION_PAWN
    return false;
}

} // namespace

void gen_pseudo_moves(MoveList& list, const EngineBoard& board) {
    list.count = 0;
    const int us = board.side_to_move;
    const int enemy = colour_bit(1 - us);
    const int* cells = board.cells;

    for (const int* entry = board.piece_list[us]; *entry != 0; ++entry) {
        const int from = *entry;
        const int piece = cells[from];
        const int* step = steps_of_code[piece];
        if (is_slider(piece)) {
            for (; *step != 0; ++step) {
                int to = from + *step;
                // The ray ends at the first cell that is not EMPTY. If that is a border cell it
                // has no enemy bit, so no capture is added.
                for (; cells[to] == EMPTY; to += *step)
                    add_move(list, from, to);
                if (cells[to] & enemy) add_move(list, from, to);
            }
        } else {
            for (; *step != 0; ++step) {
                const int to = from + *step;
                if (cells[to] == EMPTY || (cells[to] & enemy)) add_move(list, from, to);
            }
        }
    }

    const int p = pawn_step(us);
    for (const int* entry = board.pawn_list[us]; *entry != 0; ++entry) {
        const int from = *entry;
        const int to = from + p;
        if (cells[to - 1] & enemy) push_pawn_move(list, from, to - 1);
        if (cells[to + 1] & enemy) push_pawn_move(list, from, to + 1);
        if (cells[to] == EMPTY) {
            push_pawn_move(list, from, to);
            // Nested in the test for the first step, so a pawn cannot jump over a man. Relative
            // rank 5 is the pawns' starting rank, so a double step never promotes and needs no
            // push_pawn_move.
            if (relative_rank(from, us) == 5 && cells[to + p] == EMPTY)
                add_move(list, from, to + p);
        }
    }

    gen_en_passant(list, board);
    gen_castling(list, board);
}

// Includes pushes to the last rank although they may capture nothing. gen_quiet_moves_only leaves
// those out, so a caller that uses both gets no move twice.
void gen_captures_and_promotions(MoveList& list, const EngineBoard& board) {
    list.count = 0;
    const int us = board.side_to_move;
    const int enemy = colour_bit(1 - us);
    const int* cells = board.cells;
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    const uint64_t enemies = board.occupied[1 - us];

    for (const int* entry = board.piece_list[us]; *entry != 0; ++entry) {
        const int from = *entry;
        const int piece = cells[from];
        const int* step = steps_of_code[piece];
        if (is_slider(piece)) {
            // The attack sets give the captured men at once; they are listed
            // in the order of the piece's steps, as a walk along them would.
            const int index = square_to_index64(from);
            uint64_t reach = 0;
            if (piece & BISHOP_BIT) reach |= bishop_attack_set(occupied, index);
            if (piece & ROOK_BIT) reach |= rook_attack_set(occupied, index);
            const uint64_t victims = reach & enemies;
            if (victims == 0) continue;
            // Clearing the lowest set bit leaves 0 when there is one victim: 8 & 7 is 0, while 12
            // & 11 is 8. A single victim needs no ordering, so the loop over the steps is skipped.
            if ((victims & (victims - 1)) == 0) {
                add_move(list, from, index64_to_square(__builtin_ctzll(victims)));
                continue;
            }
            for (; *step != 0; ++step) {
                for (uint64_t rest = victims; rest != 0; rest &= rest - 1) {
                    const int to = index64_to_square(__builtin_ctzll(rest));
                    // An attack set stops at the first man on each ray, so a step has at most one
                    // victim and the inner loop can end at the match.
                    if (step_along_line[to - from + DELTA_OFFSET] == *step) {
                        add_move(list, from, to);
                        break;
                    }
                }
            }
        } else {
            const int index = square_to_index64(from);
            const uint64_t victims =
                (piece & KNIGHT_BIT ? knight_attack_sets[index] : king_attack_sets[index]) &
                enemies;
            if (victims == 0) continue;
            if ((victims & (victims - 1)) == 0) {
                add_move(list, from, index64_to_square(__builtin_ctzll(victims)));
                continue;
            }
            for (; *step != 0; ++step)
                if (cells[from + *step] & enemy) add_move(list, from, from + *step);
        }
    }

    const int p = pawn_step(us);
    for (const int* entry = board.pawn_list[us]; *entry != 0; ++entry) {
        const int from = *entry;
        const int to = from + p;
        if (cells[to - 1] & enemy) push_pawn_move(list, from, to - 1);
        if (cells[to + 1] & enemy) push_pawn_move(list, from, to + 1);
        // From relative rank 10 a push reaches the last rank, so this adds exactly the four
        // promotions.
        if (relative_rank(from, us) == 10 && cells[to] == EMPTY) push_pawn_move(list, from, to);
    }

    gen_en_passant(list, board);
}

void gen_quiet_moves_only(MoveList& list, const EngineBoard& board) {
    list.count = 0;
    const int us = board.side_to_move;
    const int* cells = board.cells;

    for (const int* entry = board.piece_list[us]; *entry != 0; ++entry)
        gen_piece_quiets(list, cells, *entry, cells[*entry]);

    const int p = pawn_step(us);
    for (const int* entry = board.pawn_list[us]; *entry != 0; ++entry) {
        const int from = *entry;
        if (relative_rank(from, us) == 10) continue;
        const int to = from + p;
        if (cells[to] != EMPTY) continue;
        add_move(list, from, to);
        if (relative_rank(from, us) == 5 && cells[to + p] == EMPTY) add_move(list, from, to + p);
    }

    gen_castling(list, board);
}

void gen_evasions(MoveList& list, const EngineBoard& board, const CheckerSet& checkers,
                  bool legal) {
    evasions<false>(&list, board, checkers, legal);
}

bool evasion_exists(const EngineBoard& board, const CheckerSet& checkers) {
    return evasions<true>(nullptr, board, checkers, true);
}

// Collects moves that uncover a check, then direct checks by pieces, direct checks by pawns and
// castling checks. The side to move must not be in check itself, as gen_castling assumes. Pushes
// that promote are left to gen_captures_and_promotions, and king steps that uncover a check are
// not listed.
void gen_quiet_checks(MoveList& list, EngineBoard& board) {
    list.count = 0;
    const int us = board.side_to_move;
    const int own = colour_bit(us);
    const int* cells = board.cells;
    const int king = board.piece_list[1 - us][0];
    const int p = pawn_step(us);
    auto line_to_king = [king](int square) {
        return step_along_line[king - square + DELTA_OFFSET];
    };

    // Men of ours that alone stand between one of our sliders and the enemy king.
    int discoverers[MAX_PIECES_PER_SIDE + MAX_PAWNS_PER_SIDE + 1];
    int discoverer_count = 0;
    // A man that would reach the king on an empty board is followed towards it: the first man met
    // must be ours and the next one the king. Of two sliders on one ray, the rear one meets the
    // front one first, so a blocker is entered only once.
    for (const int* entry = board.piece_list[us] + 1; *entry != 0; ++entry) {
        const int from = *entry;
        const int delta = king - from + DELTA_OFFSET;
        if (!(attacker_mask[delta] & cells[from])) continue;
        const int step = step_any[delta];
        int s = from + step;
        while (s != king && cells[s] == EMPTY)
            s += step;
        if (s == king || !(cells[s] & own)) continue;
        int beyond = s + step;
        while (beyond != king && cells[beyond] == EMPTY)
            beyond += step;
        if (beyond == king) discoverers[discoverer_count++] = s;
    }
    discoverers[discoverer_count] = 0;
    auto is_discoverer = [&](int square) {
        for (int i = 0; i < discoverer_count; ++i)
            if (discoverers[i] == square) return true;
        return false;
    };

    for (int i = 0; i < discoverer_count; ++i) {
        const int from = discoverers[i];
        const int piece = cells[from];
        if (piece & PAWN_BITS) {
            if (relative_rank(from, us) == 10) continue;
            const int to = from + p;
            // A push along the line shared with the king keeps that line blocked and uncovers
            // nothing.
            if (cells[to] != EMPTY || line_to_king(to) == line_to_king(from)) continue;
            add_move(list, from, to);
            if (relative_rank(from, us) == 5 && cells[to + p] == EMPTY)
                add_move(list, from, to + p);
        } else if (piece & KNIGHT_BIT) {
            for (const int* step = steps_of_code[piece]; *step != 0; ++step) {
                const int to = from + *step;
                if (cells[to] == EMPTY && line_to_king(to) != line_to_king(from))
                    add_move(list, from, to);
            }
        } else if (!(piece & KING_BIT)) {
            // A slider needs no line test: one able to move along the shared line would attack the
            // king already, so every move it has leaves the line.
            gen_piece_quiets(list, cells, from, piece);
        }
    }

    // The empty cells from which each kind of man would attack the king: a
    // man with none of them in its own reach is passed over without a walk.
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    const int king_index = square_to_index64(king);
    const uint64_t diagonal_checks = bishop_attack_set(occupied, king_index) & ~occupied;
    const uint64_t straight_checks = rook_attack_set(occupied, king_index) & ~occupied;
    const uint64_t knight_checks = knight_attack_sets[king_index] & ~occupied;
    for (const int* entry = board.piece_list[us] + 1; *entry != 0; ++entry) {
        const int from = *entry;
        if (is_discoverer(from)) continue;
        const int piece = cells[from];
        const int* step = steps_of_code[piece];
        const int index = square_to_index64(from);
        if (piece & KNIGHT_BIT) {
            if (!(knight_attack_sets[index] & knight_checks)) continue;
        } else {
            // a queen may step along one kind of line and check along the other
            uint64_t reach = 0, checks = 0;
            if (piece & BISHOP_BIT) {
                reach |= bishop_attack_set(occupied, index);
                checks |= diagonal_checks;
            }
            if (piece & ROOK_BIT) {
                reach |= rook_attack_set(occupied, index);
                checks |= straight_checks;
            }
            if (!(reach & checks)) continue;
        }
        if (piece & KNIGHT_BIT) {
            for (; *step != 0; ++step) {
                const int to = from + *step;
                if (cells[to] == EMPTY && (attacker_mask[king - to + DELTA_OFFSET] & piece))
                    add_move(list, from, to);
            }
        } else {
            // The path test sees the mover still on from. This hides no check: a slider whose old
            // square lies between its new one and the king would attack the king already.
            for (; *step != 0; ++step)
                for (int to = from + *step; cells[to] == EMPTY; to += *step)
                    if ((attacker_mask[king - to + DELTA_OFFSET] & piece) &&
                        path_is_clear(board, to, king))
                        add_move(list, from, to);
        }
    }

    const int own_pawn = pawn_code(us);
    // A pawn attacks one step ahead and one file to either side, so these are the two cells it
    // must reach. They lie one rank short of the king and so never on the last rank, which is why
    // plain add_move is enough.
    for (int target : {king - p + 1, king - p - 1}) {
        if (cells[target - p] == own_pawn && cells[target] == EMPTY) {
            add_move(list, target - p, target);
        } else if (cells[target] == EMPTY && cells[target - p] == EMPTY &&
                   cells[target - 2 * p] == own_pawn && relative_rank(target - 2 * p, us) == 5) {
            add_move(list, target - 2 * p, target);
        }
    }

    // Castling moves two men and can open or close lines, so each one is played, tested and taken
    // back. After make_move the opponent is to move, and it is their king that side_in_check looks
    // at.
    MoveList castles;
    castles.count = 0;
    gen_castling(castles, board);
    for (int i = 0; i < castles.count; ++i) {
        UndoRecord undo;
        make_move(board, castles.moves[i], undo);
        const bool check = side_in_check(board);
        unmake_move(board, castles.moves[i], undo);
        if (check) list.moves[list.count++] = castles.moves[i];
    }
}

void gen_legal_move_list(MoveList& list, EngineBoard& board) {
    CheckerSet checkers;
    find_checkers(checkers, board);
    // The split matters: gen_castling and pseudo_move_is_legal both take for granted that no check
    // is left unanswered.
    if (checkers.count > 0) {
        gen_evasions(list, board, checkers, true);
        return;
    }
    gen_pseudo_moves(list, board);
    int kept = 0;
    for (int i = 0; i < list.count; ++i)
        if (pseudo_move_is_legal(list.moves[i], board)) list.moves[kept++] = list.moves[i];
    list.count = kept;
}

bool side_is_mated(const EngineBoard& board) {
    CheckerSet checkers;
    find_checkers(checkers, board);
    return checkers.count > 0 && !evasion_exists(board, checkers);
}

// Meant for a side not in check, or for moves that already answer the check. Apart from en
// passant, only pins and the king's own destination are examined, so an ignored check would go
// unnoticed.
bool pseudo_move_is_legal(uint16_t move, EngineBoard& board) {
    const int us = board.side_to_move;
    const int from = move_from(move);
    const int to = move_to(move);
    if (move_kind(move) == MOVE_EN_PASSANT) {
        UndoRecord undo;
        // En passant takes two men off one rank at once, which a pin test on a single man cannot
        // see, for example when king, both pawns and an enemy rook share that rank. So the move is
        // played and the king tested.
        make_move(board, move, undo);
        const bool exposed = square_attacked_by(board, board.piece_list[us][0], 1 - us);
        unmake_move(board, move, undo);
        return !exposed;
    }
    const int king = board.piece_list[us][0];
    if (from == king) {
        if (move_kind(move) == MOVE_CASTLE) return !castling_lands_attacked(board, king, to);
        // The king still stands on its old square and may shield the cell behind it, but only from
        // a slider that is checking it already.
        return !square_attacked_by(board, to, 1 - us);
    }
    // A pinned man may move along its pin line. A rook at king + 16, pinned from king + 48, may go
    // to king + 32 or capture at king + 48, because the step towards the king stays the same.
    return !is_pinned_to_king(board, from, us) ||
           step_along_line[king - from + DELTA_OFFSET] == step_along_line[king - to + DELTA_OFFSET];
}

// Gives the answer that searching the output of gen_pseudo_moves would give, so a move word taken
// from another position can be tried. Ordinary moves are decided from the cells alone, and the
// other kinds are looked up in the full list.
bool move_is_pseudo_legal(uint16_t move, const EngineBoard& board) {
    const uint16_t kind = move_kind(move);
    if (kind != MOVE_ORDINARY) {
        MoveList list;
        gen_pseudo_moves(list, board);
        return contains(list, move);
    }
    const int us = board.side_to_move;
    const int from = move_from(move);
    const int to = move_to(move);
    const int* cells = board.cells;
    const int piece = cells[from];
    if (!(piece & colour_bit(us)) || (cells[to] & colour_bit(us))) return false;
    if (piece & PAWN_BITS) {
        // Moves to the last rank are generated only with a promotion flag, so the plain word never
        // matches a generated move.
        if (is_last_rank[to]) return false;
        const int p = pawn_step(us);
        if (to == from + p - 1 || to == from + p + 1) return (cells[to] & colour_bit(1 - us)) != 0;
        if (to == from + p) return cells[to] == EMPTY;
        if (to == from + 2 * p)
            return relative_rank(from, us) == 5 && cells[from + p] == EMPTY && cells[to] == EMPTY;
        return false;
    }
    return (attacker_mask[to - from + DELTA_OFFSET] & piece) && path_is_clear(board, from, to);
}

// Stricter than move_is_pseudo_legal: promotions and en passant are refused outright and the
// target must be empty, so a word that would now capture something fails.
bool quiet_is_pseudo_legal(uint16_t move, const EngineBoard& board) {
    const uint16_t kind = move_kind(move);
    if (kind == MOVE_CASTLE) {
        MoveList list;
        gen_pseudo_moves(list, board);
        return contains(list, move);
    }
    if (kind != MOVE_ORDINARY) return false;
    const int us = board.side_to_move;
    const int from = move_from(move);
    const int to = move_to(move);
    const int* cells = board.cells;
    const int piece = cells[from];
    if (!(piece & colour_bit(us)) || cells[to] != EMPTY) return false;
    if (piece & PAWN_BITS) {
        if (is_last_rank[to]) return false;
        const int p = pawn_step(us);
        if (to == from + p) return true;
        if (to == from + 2 * p) return relative_rank(from, us) == 5 && cells[from + p] == EMPTY;
        return false;
    }
    return (attacker_mask[to - from + DELTA_OFFSET] & piece) && path_is_clear(board, from, to);
}

bool move_gives_check(uint16_t move, EngineBoard& board) {
    const int from = move_from(move);
    const int to = move_to(move);
    if (move_kind(move) != MOVE_ORDINARY) {
        UndoRecord undo;
        make_move(board, move, undo);
        const bool check = side_in_check(board);
        unmake_move(board, move, undo);
        return check;
    }
    const int them = 1 - board.side_to_move;
    const int king = board.piece_list[them][0];
    const int piece = board.cells[from];
    if ((attacker_mask[king - to + DELTA_OFFSET] & piece) && path_is_clear(board, to, king))
        return true;
    // Asking for a pin against their king while our own man stands on from finds a possible
    // discovered check. The man must also leave the line, or it goes on blocking it.
    return is_pinned_to_king(board, from, them) &&
           step_along_line[king - from + DELTA_OFFSET] != step_along_line[king - to + DELTA_OFFSET];
}

bool move_is_legal(uint16_t move, EngineBoard& board) {
    if (move == MOVE_NONE || move == MOVE_NULL) return false;
    MoveList list;
    gen_legal_move_list(list, board);
    return contains(list, move);
}

bool is_draw_by_rule(const EngineBoard& board) {
    const int clock = board.halfmove_clock;
    const int size = board.history_size;
    if (clock > 100) return true;
    // A mate on the board when the clock reaches 100 takes precedence over the draw.
    if (clock == 100) return !side_is_mated(board);
    // Each side needs a move out and a move back, so no position returns in fewer than four
    // half-moves.
    if (clock < 4) return false;
    // key_history[size - n] is the position n half-moves ago. Steps of two keep the same side to
    // move, and positions before the last clock reset are not looked at. With clock 6 and size 20,
    // entries 16 and 14 are compared; a single match is enough for a draw.
    for (int distance = 4; distance <= clock && distance <= size; distance += 2)
        if (board.key_history[size - distance] == board.hash_key) return true;
    return false;
}

} // namespace engine

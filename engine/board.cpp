/*
 * Converts chess positions between FEN text and the board record, squares, pieces and moves to and
 * from text, and computes the position keys from scratch. Reading a FEN resets the board, fills
 * cells, side, castling, en passant target and clock, and then lets init_lists derive the lists,
 * counts, bitboards, sums and keys from them. Nearly everything here looks things up in the shared
 * tables, so init_square_tables and init_piece_tables must run, and psq_table be filled, before a
 * position is set up. Inner helpers report faults by return value; board_from_fen and
 * board_init_list turn those faults into a fatal exit.
 */
#include "engine/board.h"

#include <algorithm>
#include <cstring>

#include "engine/attacks.h"
#include "engine/util.h"

namespace engine {

int square_of_index64[64];
int index64_of_square[256];
unsigned char is_last_rank[256];
// Before init_piece_tables runs this is all zeros, and 0 is the kind of a white pawn, so
// is_piece_code would accept every code from 0 to 255.
int kind_of_code[256];
int order_of_code[256];
const int* steps_of_code[256];
PsqValue psq_table[12][64];

namespace {

// By right bit index: White king side, White queen side, Black king side, Black queen side.
constexpr int STANDARD_ROOK_SQUARES[4] = {SQ_H1, SQ_A1, SQ_H8, SQ_A8};
constexpr int STANDARD_KING_SQUARES[2] = {SQ_E1, SQ_E8};
// White's pair of bits is 3 and Black's is 12; a king's move loses both at once.
constexpr int RIGHTS_OF_COLOUR[2] = {CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN,
                                     CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN};

constexpr CastlingSquares STANDARD_CASTLING_SQUARES = {
    {STANDARD_KING_SQUARES[WHITE], STANDARD_KING_SQUARES[BLACK]},
    {STANDARD_ROOK_SQUARES[0], STANDARD_ROOK_SQUARES[1], STANDARD_ROOK_SQUARES[2],
     STANDARD_ROOK_SQUARES[3]}};

// The board's castling squares, the paths the generator tests and the mask
// that clears a right when its men leave or are taken.
void set_castling_squares(EngineBoard& board, const CastlingSquares& squares) {
    board.castling_squares = squares;
    // 15 keeps all four rights, so a move between ordinary squares changes nothing. With the
    // standard squares h1 ends up as 14, a1 as 13 and e1 as 12.
    for (int square = 0; square < 256; ++square)
        board.castle_mask[square] = 15;
    for (int right = 0; right < 4; ++right) {
        const int colour = right / 2;
        const int wing = right % 2;
        const int back_rank = colour == WHITE ? 0 : 7;
        CastlingPath& path = board.castling_paths[right];
        path.king_to = square_at(wing == 0 ? 6 : 2, back_rank);
        path.rook_to = square_at(wing == 0 ? 5 : 3, back_rank);
        // Cleared before the early continue below, so a right this game does not have gets an
        // empty path instead of one left over from an earlier game.
        path.must_be_empty = 0;
        path.king_passes[0] = 0;
        const int king = squares.king[colour];
        const int rook = squares.rook[right];
        // NO_SQUARE is 0, a border cell; going on with it would put a meaningless mask there and
        // stretch the path from cell 0 to the back rank.
        if (rook == NO_SQUARE || king == NO_SQUARE) continue;
        board.castle_mask[rook] &= ~(1 << right);
        board.castle_mask[king] &= ~RIGHTS_OF_COLOUR[colour];
        // The span covers both men's start and target squares, all on one rank. Standard White
        // queen side: king 72 to 70, rook 68 to 71, so 68 to 72 is scanned and, without king and
        // rook, b1, c1 and d1 must be empty.
        const int low = std::min(std::min(king, path.king_to), std::min(rook, path.rook_to));
        const int high = std::max(std::max(king, path.king_to), std::max(rook, path.rook_to));
        for (int square = low; square <= high; ++square)
            if (square != king && square != rook)
                path.must_be_empty |= uint64_t{1} << square_to_index64(square);
        const int step = path.king_to > king ? 1 : -1;
        int passed = 0;
        // The test of king against king_to is needed for a Chess960 king already on its target:
        // step is then -1 and the walk would move away from king_to and never meet it. From e1 to
        // g1 only f1 is stored.
        for (int square = king + step; king != path.king_to && square != path.king_to;
             square += step)
            path.king_passes[passed++] = square;
        path.king_passes[passed] = 0;
    }
}

// Indexed by kind, so the letters must stay in the same order as CODE_OF_KIND below; both text
// directions rely on that pairing.
constexpr const char PIECE_LETTERS[] = "PpNnBbRrQqKk";
constexpr int CODE_OF_KIND[KIND_COUNT] = {WHITE_PAWN,   BLACK_PAWN,   WHITE_KNIGHT, BLACK_KNIGHT,
                                          WHITE_BISHOP, BLACK_BISHOP, WHITE_ROOK,   BLACK_ROOK,
                                          WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};

// Direction order here is the order in which the generators try them.
constexpr int KNIGHT_STEPS[] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
// A rank is 16 cells and a file is one, so 17 is one rank up and one file to the right. No real
// step is 0, which lets 0 end each list.
constexpr int BISHOP_STEPS[] = {-17, -15, 15, 17, 0};
constexpr int ROOK_STEPS[] = {-16, -1, 1, 16, 0};
constexpr int QUEEN_KING_STEPS[] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

// Clocks beyond this are all the same to the draw rules; the bound keeps the
// zero-filled history far inside key_history.
constexpr int HISTORY_FROM_CLOCK_LIMIT = KEY_HISTORY_SIZE / 2;
// Reading stops adding digits at this bound, so a clock of any length cannot overflow an int.
constexpr int CLOCK_READ_LIMIT = 1000000;

// Faults of the position a FEN text describes (FenFault::pos is then -1).
// By colour where a side is named.
constexpr const char* NOT_A_PIECE = "a cell holds no piece";
constexpr const char* TOO_MANY_MEN[2] = {"White has more than 16 men",
                                         "Black has more than 16 men"};
constexpr const char* KING_COUNT[2] = {"White has no king or more than one",
                                       "Black has no king or more than one"};
constexpr const char* PAWN_COUNT[2] = {"White has more than 8 pawns",
                                       "Black has more than 8 pawns"};
constexpr const char* PAWN_ON_LAST_RANK = "a pawn stands on the first or the last rank";
constexpr const char* NO_SIDE = "no side to move";
constexpr const char* IN_CHECK = "the side not to move is in check";

// Returns false so that a reader can record the fault and leave in a single return statement.
bool refuse(FenFault& fault, int pos, const char* what) {
    fault.pos = pos;
    fault.what = what;
    return false;
}

// The range test comes first because the code is used as an index into a 256-entry table.
bool is_piece_code(int code) {
    return code >= 0 && code < 256 && kind_of_code[code] >= 0;
}

// en passant is recorded only when a pawn of the side to move can make the capture
bool ep_capture_possible(const EngineBoard& board, int target) {
    const int us = board.side_to_move;
    // The pawn that just advanced stands one step behind the target as the capturing side sees it.
    // With White to move and target e6 (152) it is on e5 (136), and the capturer must be on 135 or
    // 137. On the a- and h-files one neighbour is a border cell, which never equals a pawn code.
    const int pushed = target - pawn_step(us);
    return board.cells[target] == EMPTY && board.cells[pushed] == pawn_code(1 - us) &&
           (board.cells[pushed - 1] == pawn_code(us) || board.cells[pushed + 1] == pawn_code(us));
}

// A Chess960 castling field: "K"/"Q" (the outermost rook on that wing), or
// the file letters of the rooks, upper case for White, in any order. Like
// the standard letters, one whose king and rook are not on the back rank is
// read and ignored. Sets the rights and the castling squares of the game.
bool read_chess960_castling(EngineBoard& board, const char* text, int& pos, FenFault& fault) {
    // Starts with no castling men at all; only letters that match a king and rook on the board
    // fill it in.
    CastlingSquares squares{{NO_SQUARE, NO_SQUARE}, {NO_SQUARE, NO_SQUARE, NO_SQUARE, NO_SQUARE}};
    for (; text[pos] != ' ' && text[pos] != '\0'; ++pos) {
        const char c = text[pos];
        const int colour = (c >= 'A' && c <= 'Z') ? WHITE : BLACK;
        const char letter = colour == WHITE ? static_cast<char>(c - 'A' + 'a') : c;
        if (letter != 'k' && letter != 'q' && (letter < 'a' || letter > 'h'))
            return refuse(fault, pos, "castling rights");
        const int back_rank = colour == WHITE ? 0 : 7;
        const int king_code = colour == WHITE ? WHITE_KING : BLACK_KING;
        const int rook_code = colour == WHITE ? WHITE_ROOK : BLACK_ROOK;
        int king_file = -1;
        // The king is looked up again for each letter, since the wing of a rook depends on which
        // side of its own king it stands.
        for (int file = 0; file < 8; ++file)
            if (board.cells[square_at(file, back_rank)] == king_code) king_file = file;
        if (king_file < 0) continue;
        int rook_file = -1;
        if (letter == 'k') {
            // Scans from the h-file inwards and stops at the first rook, which makes it the
            // outermost one; the queen side scans from the a-file in the same way.
            for (int file = 7; file > king_file && rook_file < 0; --file)
                if (board.cells[square_at(file, back_rank)] == rook_code) rook_file = file;
        } else if (letter == 'q') {
            for (int file = 0; file < king_file && rook_file < 0; ++file)
                if (board.cells[square_at(file, back_rank)] == rook_code) rook_file = file;
        } else if (board.cells[square_at(letter - 'a', back_rank)] == rook_code) {
            rook_file = letter - 'a';
        }
        if (rook_file < 0) continue;
        // Bit index is two per colour plus the wing, so a black rook to the left of its king gives
        // 2 * 1 + 1 = 3. If two letters name rooks on the same wing, the later one replaces the
        // earlier.
        const int right = 2 * colour + (rook_file > king_file ? 0 : 1);
        board.castling |= 1 << right;
        squares.rook[right] = square_at(rook_file, back_rank);
        squares.king[colour] = square_at(king_file, back_rank);
    }
    // Only rights that were actually granted are compared. A field with none left, or with just h1
    // and the king on e1, therefore counts as standard.
    bool standard = true;
    for (int right = 0; right < 4; ++right) {
        if (squares.rook[right] == NO_SQUARE) continue;
        if (squares.rook[right] != STANDARD_ROOK_SQUARES[right] ||
            squares.king[right / 2] != STANDARD_KING_SQUARES[right / 2])
            standard = false;
    }
    // the usual geometry, whichever rights are left
    set_castling_squares(board, standard ? STANDARD_CASTLING_SQUARES : squares);
    return true;
}

// Insertion sort by descending type order. It puts the king at index 0, where position_is_legal
// expects it, and keeps equal types in the order they were found. The indices are written
// afterwards because sorting moves entries.
void sort_piece_list(EngineBoard& board, int colour) {
    int* list = board.piece_list[colour];
    const int count = board.piece_count[colour];
    for (int i = 1; i < count; ++i) {
        const int square = list[i];
        const int order = order_of_code[board.cells[square]];
        int j = i;
        while (j > 0 && order_of_code[board.cells[list[j - 1]]] < order) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = square;
    }
    for (int i = 0; i < count; ++i)
        board.list_index[list[i]] = i;
}

// The colour's piece and pawn lists; the fault of the position, or null.
const char* build_colour_lists(EngineBoard& board, int colour) {
    const int own = colour_bit(colour);
    int pieces = 0;
    int kings = 0;
    for (int index = 0; index < 64; ++index) {
        const int square = square_of_index64[index];
        const int code = board.cells[square];
        if (code == EMPTY) continue;
        // This cannot arise from a FEN, whose cells come from piece_from_char; it guards boards
        // whose cells were filled directly and passed to board_init_list.
        if (!is_piece_code(code)) return NOT_A_PIECE;
        if (!(code & own) || (code & PAWN_BITS)) continue;
        // Checked before the write, so at most 16 entries and the closing zero go into the list.
        if (pieces >= MAX_PIECES_PER_SIDE) return TOO_MANY_MEN[colour];
        if (code & KING_BIT) ++kings;
        board.piece_list[colour][pieces] = square;
        board.list_index[square] = pieces;
        ++pieces;
        ++board.men_total;
        ++board.count_by_kind[kind_of_code[code]];
    }
    if (kings != 1) return KING_COUNT[colour];
    // The zero ends the list for loops that walk it without a count, such as those in
    // compute_hash_key; 0 is not a board square.
    board.piece_list[colour][pieces] = 0;
    board.piece_count[colour] = pieces;
    sort_piece_list(board, colour);

    for (int file = 0; file < 16; ++file)
        board.pawn_ranks_by_file[colour][file] = 0;
    int pawns = 0;
    for (int index = 0; index < 64; ++index) {
        const int square = square_of_index64[index];
        if (board.cells[square] != pawn_code(colour)) continue;
        if (pawns >= MAX_PAWNS_PER_SIDE) return PAWN_COUNT[colour];
        // Pawns on either end rank are refused, so the file masks below hold only bits 1 to 6.
        if (is_last_rank[square]) return PAWN_ON_LAST_RANK;
        board.pawn_list[colour][pawns] = square;
        board.list_index[square] = pawns;
        ++pawns;
        ++board.men_total;
        ++board.count_by_kind[kind_of_code[pawn_code(colour)]];
        // The file index is the raw cell column, 4 to 11. A white pawn on e2 has relative rank 5
        // and sets bit 1; a black pawn on e7 gives 11 - 0 after mirroring as 10 ^ 15 = 5, the same
        // bit.
        board.pawn_ranks_by_file[colour][square % 16] |= 1 << (relative_rank(square, colour) - 4);
    }
    board.pawn_list[colour][pawns] = 0;
    board.pawn_count[colour] = pawns;
    // Each list can be within its own limit while the side still has too many men, for example 10
    // pieces and 8 pawns.
    if (pieces + pawns > MAX_PIECES_PER_SIDE) return TOO_MANY_MEN[colour];
    return nullptr;
}

// board_init_list's work; the fault of the position, or null.
const char* init_lists(EngineBoard& board) {
    for (int square = 0; square < 256; ++square)
        board.list_index[square] = -1;
    board.men_total = 0;
    for (int kind = 0; kind < 16; ++kind)
        board.count_by_kind[kind] = 0;
    // The side is tested before anything uses it, since position_is_legal derives the opponent as
    // 1 - side_to_move.
    if (board.side_to_move != WHITE && board.side_to_move != BLACK) return NO_SIDE;

    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const char* fault = build_colour_lists(board, colour);
        // Returning here leaves the board half built: sums, bitboards and keys have not been
        // recomputed.
        if (fault != nullptr) return fault;
    }

    board.last_capture_square = 0;
    board.psq_opening = 0;
    board.psq_endgame = 0;
    board.occupied[WHITE] = board.occupied[BLACK] = 0;
    for (int index = 0; index < 64; ++index) {
        const int code = board.cells[square_of_index64[index]];
        if (code == EMPTY) continue;
        board.occupied[(code & WHITE_BIT) ? WHITE : BLACK] |= uint64_t{1} << index;
        const PsqValue& value = psq_table[kind_of_code[code]][index];
        board.psq_opening += value.opening;
        board.psq_endgame += value.endgame;
    }

    int history = board.halfmove_clock;
    if (history < 0) history = 0;
    // The history gets one zero entry per half-move of the clock, because the earlier positions
    // are not known. A clock of 5000 gives 2048 entries, leaving the other half of the array for
    // moves played from here.
    if (history > HISTORY_FROM_CLOCK_LIMIT) history = HISTORY_FROM_CLOCK_LIMIT;
    board.history_size = history;
    for (int i = 0; i < history; ++i)
        board.key_history[i] = 0;

    // The keys are computed from the lists and count_by_kind, so this must follow
    // build_colour_lists for both colours.
    board.hash_key = compute_hash_key(board);
    board.pawn_hash_key = compute_pawn_key(board);
    board.material_hash_key = compute_material_key(board);

    // Needs the sorted lists, because it takes the king from the head of the opponent's list.
    if (!position_is_legal(board)) return IN_CHECK;
    return nullptr;
}

} // namespace

void init_square_tables() {
    for (int square = 0; square < 256; ++square) {
        index64_of_square[square] = -1;
        is_last_rank[square] = 0;
    }
    for (int index = 0; index < 64; ++index) {
        const int square = index64_to_square(index);
        square_of_index64[index] = square;
        index64_of_square[square] = index;
        is_last_rank[square] = (rank_of(square) == 0 || rank_of(square) == 7) ? 1 : 0;
    }
}

void init_piece_tables() {
    // Every code is first marked as a non-piece, so EMPTY, BORDER and odd bit combinations stay at
    // -1 with no steps.
    for (int code = 0; code < 256; ++code) {
        kind_of_code[code] = -1;
        order_of_code[code] = -1;
        steps_of_code[code] = nullptr;
    }
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        const int code = CODE_OF_KIND[kind];
        kind_of_code[code] = kind;
        order_of_code[code] = kind / 2;
        // Kinds come in White and Black pairs, so halving gives the type: 8 and 9 both give
        // ORDER_QUEEN. Pawns fall to the default and keep a null step list.
        switch (kind / 2) {
        case ORDER_KNIGHT: steps_of_code[code] = KNIGHT_STEPS; break;
        case ORDER_BISHOP: steps_of_code[code] = BISHOP_STEPS; break;
        case ORDER_ROOK: steps_of_code[code] = ROOK_STEPS; break;
        case ORDER_QUEEN:
        case ORDER_KING: steps_of_code[code] = QUEEN_KING_STEPS; break;
        default: break;
        }
    }
}

bool square_to_text(int square, char* buffer, std::size_t size) {
    if (buffer == nullptr || size < 3) return false;
    buffer[0] = static_cast<char>('a' + file_of(square));
    buffer[1] = static_cast<char>('1' + rank_of(square));
    buffer[2] = '\0';
    return true;
}

int square_from_text(const char* text) {
    if (text == nullptr) return NO_SQUARE;
    // The tests run left to right and stop at the first failure, so a text shorter than two
    // characters is not read past its terminator.
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8' || text[2] != '\0')
        return NO_SQUARE;
    return square_at(text[0] - 'a', text[1] - '1');
}

char piece_to_char(int code) {
    if (!is_piece_code(code)) return '?';
    return PIECE_LETTERS[kind_of_code[code]];
}

int piece_from_char(char letter) {
    // Only the twelve letters are compared, not the terminator of the string, so a '\0' yields 0
    // and the FEN reader refuses text that ends early.
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (PIECE_LETTERS[kind] == letter) return CODE_OF_KIND[kind];
    return 0;
}

bool move_to_text(uint16_t move, const EngineBoard& board, char* buffer, std::size_t size) {
    // Six is the longest text, a promotion such as e7e8q with its terminator; the size is required
    // even for shorter moves.
    if (buffer == nullptr || size < 6) return false;
    if (move == MOVE_NULL) {
        std::memcpy(buffer, "null", 5);
        return true;
    }
    square_to_text(move_from(move), buffer, 3);
    int rook_from, rook_to;
    // On a Chess960 board the rook's start square is written as the destination. If the game has
    // no rook for that target, the king's own destination is written instead.
    if (move_kind(move) == MOVE_CASTLE && board.chess960 &&
        castling_rook_squares(board, move_to(move), rook_from, rook_to))
        square_to_text(rook_from, buffer + 2, 3);
    else
        square_to_text(move_to(move), buffer + 2, 3);
    if (move_kind(move) == MOVE_PROMOTION) {
        // The two promotion bits index the letters: 0xB000 shifted right by 12 is 11, and 11 & 3
        // is 3, giving q.
        buffer[4] = "nbrq"[(move >> 12) & 3];
        buffer[5] = '\0';
    }
    return true;
}

uint16_t move_from_text(const char* text, const EngineBoard& board) {
    if (text == nullptr) return MOVE_NONE;
    auto square_of_pair = [](const char* pair) {
        if (pair[0] < 'a' || pair[0] > 'h' || pair[1] < '1' || pair[1] > '8') return NO_SQUARE;
        return square_at(pair[0] - 'a', pair[1] - '1');
    };
    const int from = square_of_pair(text);
    if (from == NO_SQUARE) return MOVE_NONE;
    // If the text ends after the first square, the pair starts with a terminator and is rejected
    // before a second character is read.
    int to = square_of_pair(text + 2);
    if (to == NO_SQUARE) return MOVE_NONE;
    uint16_t flags = MOVE_ORDINARY;
    switch (text[4]) {
    case '\0': break;
    case 'n': flags = PROMOTE_KNIGHT; break;
    case 'b': flags = PROMOTE_BISHOP; break;
    case 'r': flags = PROMOTE_ROOK; break;
    case 'q': flags = PROMOTE_QUEEN; break;
    default: return MOVE_NONE;
    }
    const int piece = board.cells[from];
    // With no en passant target ep_target is 0, which no parsed square equals, so the test needs
    // no separate check.
    if ((piece & PAWN_BITS) && to == board.ep_target) {
        flags = MOVE_EN_PASSANT;
    } else if (board.chess960) {
        // king takes own rook: the king's target is on the rook's wing
        const int own_rook = (piece & WHITE_BIT) ? WHITE_ROOK : BLACK_ROOK;
        if ((piece & KING_BIT) && board.cells[to] == own_rook && rank_of(to) == rank_of(from)) {
            flags = MOVE_CASTLE;
            // The move word holds the king's destination, not the rook's square. A king on b1
            // taking its rook on a1 is stored as b1 to c1, and move_to_text turns it back into
            // b1a1.
            to = square_at(file_of(to) > file_of(from) ? 6 : 2, rank_of(from));
        }
    } else if ((piece & KING_BIT) &&
               (file_of(to) - file_of(from) == 2 || file_of(from) - file_of(to) == 2)) {
        flags = MOVE_CASTLE;
    }
    return make_move_word(from, to, flags);
}

// The king's four possible targets are distinct, so the target alone identifies the right: c8
// gives index 3. The squares are those of the game's start and stay available after the right
// itself is lost. For a known target both outputs are written even when the result is false.
bool castling_rook_squares(const EngineBoard& board, int king_to, int& rook_from, int& rook_to) {
    int right;
    switch (king_to) {
    case SQ_G1: right = 0; break;
    case SQ_C1: right = 1; break;
    case SQ_G8: right = 2; break;
    case SQ_C8: right = 3; break;
    default: return false;
    }
    rook_from = board.castling_squares.rook[right];
    rook_to = board.castling_paths[right].rook_to;
    return rook_from != NO_SQUARE;
}

void board_reset_empty(EngineBoard& board) {
    // Everything starts as border, then the 64 real squares are opened, so step lists meet BORDER
    // past each edge.
    for (int square = 0; square < 256; ++square)
        board.cells[square] = BORDER;
    for (int index = 0; index < 64; ++index)
        board.cells[index64_to_square(index)] = EMPTY;
    board.occupied[WHITE] = board.occupied[BLACK] = 0;
    board.side_to_move = NO_COLOUR;
    board.castling = 0;
    board.ep_target = NO_SQUARE;
    board.halfmove_clock = 0;
    board.chess960 = false;
    set_castling_squares(board, STANDARD_CASTLING_SQUARES);
}

void board_duplicate(EngineBoard& destination, const EngineBoard& source) {
    // The record holds only plain values and arrays, no pointers, so a byte copy is a full copy.
    // The key history alone is 32 KB of it.
    std::memcpy(&destination, &source, sizeof(EngineBoard));
}

bool board_read_fen(EngineBoard& board, const char* text, bool chess960, FenFault& fault) {
    if (text == nullptr) return refuse(fault, 0, "piece placement");
    board_reset_empty(board);
    // Must come after the reset, which sets the flag back to false.
    board.chess960 = chess960;
    int pos = 0;

    // FEN lists ranks from the eighth down to the first, and each rank from the a-file to the
    // h-file.
    for (int rank = 7; rank >= 0; --rank) {
        int file = 0;
        while (file < 8) {
            const char c = text[pos];
            if (c >= '1' && c <= '8') {
                file += c - '0';
                // A digit may not run past the h-file: after five cells, a 4 would make nine and
                // is refused at that digit.
                if (file > 8) return refuse(fault, pos, "piece placement");
            } else {
                const int code = piece_from_char(c);
                if (code == 0) return refuse(fault, pos, "piece placement");
                board.cells[square_at(file, rank)] = code;
                ++file;
            }
            ++pos;
        }
        if (text[pos] != (rank > 0 ? '/' : ' ')) return refuse(fault, pos, "piece placement");
        ++pos;
    }

    if (text[pos] == 'w')
        board.side_to_move = WHITE;
    else if (text[pos] == 'b')
        board.side_to_move = BLACK;
    else
        return refuse(fault, pos, "side to move");
    ++pos;
    if (text[pos] != ' ') return refuse(fault, pos, "side to move");
    ++pos;

    if (text[pos] == '-') {
        ++pos;
    } else if (chess960) {
        if (!read_chess960_castling(board, text, pos, fault)) return false;
    } else {
        // Each right by its letter or by the file of its corner rook, as
        // interfaces that write every FEN in the Chess960 form send it.
        struct CastleLetter {
            char letter, rook_file;
            int right;
            int king_square, king, rook_square, rook;
        };
        static constexpr CastleLetter LETTERS[] = {
            {'K', 'H', CASTLE_WHITE_KING, SQ_E1, WHITE_KING, SQ_H1, WHITE_ROOK},
            {'Q', 'A', CASTLE_WHITE_QUEEN, SQ_E1, WHITE_KING, SQ_A1, WHITE_ROOK},
            {'k', 'h', CASTLE_BLACK_KING, SQ_E8, BLACK_KING, SQ_H8, BLACK_ROOK},
            {'q', 'a', CASTLE_BLACK_QUEEN, SQ_E8, BLACK_KING, SQ_A8, BLACK_ROOK},
        };
        // Each row is tried once and in this order, so KQkq, Kq or HAha is read in full, while in
        // QK the K is left over and refused below.
        for (const CastleLetter& row : LETTERS) {
            if (text[pos] != row.letter && text[pos] != row.rook_file) continue;
            ++pos;
            // a right the men no longer support is dropped, not refused
            if (board.cells[row.king_square] == row.king &&
                board.cells[row.rook_square] == row.rook)
                board.castling |= row.right;
        }
    }
    if (text[pos] != ' ') {
        const char c = text[pos];
        const bool inner_file = (c >= 'b' && c <= 'g') || (c >= 'B' && c <= 'G');
        return refuse(fault, pos,
                      inner_file && !chess960 ? "castling rights; a rook outside the corners needs "
                                                "UCI_Chess960"
                                              : "castling rights");
    }
    ++pos;

    if (text[pos] == '-') {
        ++pos;
    } else {
        if (text[pos] < 'a' || text[pos] > 'h') return refuse(fault, pos, "en passant square");
        const int file = text[pos] - 'a';
        ++pos;
        // The target lies behind the pawn the opponent just advanced, so it is on the sixth rank
        // when White is to move and on the third when Black is.
        const char rank_digit = board.side_to_move == WHITE ? '6' : '3';
        if (text[pos] != rank_digit) return refuse(fault, pos, "en passant square");
        ++pos;
        const int target = square_at(file, rank_digit - '1');
        // A target nobody can capture on is dropped without a fault. It would otherwise enter
        // hash_key and give the same playable position two different keys.
        if (ep_capture_possible(board, target)) board.ep_target = target;
    }

    // The clock is optional and stays 0 when absent; the move number and anything after it is not
    // read.
    if (text[pos] == ' ' && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
        ++pos;
        int clock = 0;
        while (text[pos] >= '0' && text[pos] <= '9') {
            // The last digit is added at a value of at most 999999, so the result stays below ten
            // million and is then cut to the limit.
            if (clock < CLOCK_READ_LIMIT) clock = clock * 10 + (text[pos] - '0');
            ++pos;
        }
        board.halfmove_clock = clock < CLOCK_READ_LIMIT ? clock : CLOCK_READ_LIMIT;
    }

    const char* position_fault = init_lists(board);
    if (position_fault != nullptr) return refuse(fault, -1, position_fault);
    return true;
}

void board_from_fen(EngineBoard& board, const char* text, bool chess960) {
    FenFault fault;
    if (board_read_fen(board, text, chess960, fault)) return;
    // Position -1 marks a text that was well formed but describes an illegal position, as
    // init_lists reports it.
    if (fault.pos < 0) engine_fatal("board_init_list(): illegal position\n");
    engine_fatal("board_from_fen(): bad FEN (pos=%d)\n", fault.pos);
}

void board_init_list(EngineBoard& board) {
    if (init_lists(board) != nullptr) engine_fatal("board_init_list(): illegal position\n");
}

// XORs one key per man, per castling right and for the en passant file, plus one when White is to
// move. Order does not matter, which is what allows a move to update the key by XORing out the old
// parts and in the new ones.
uint64_t compute_hash_key(const EngineBoard& board) {
    uint64_t key = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (const int* entry = board.piece_list[colour]; *entry != 0; ++entry)
            key ^= piece_key(kind_of_code[board.cells[*entry]], *entry);
        for (const int* entry = board.pawn_list[colour]; *entry != 0; ++entry)
            key ^= piece_key(kind_of_code[board.cells[*entry]], *entry);
    }
    for (int bit = 0; bit < 4; ++bit)
        if (board.castling & (1 << bit)) key ^= ZobristKeys[ZOBRIST_CASTLE_BASE + bit];
    if (board.ep_target != NO_SQUARE) key ^= ep_key(board.ep_target);
    if (board.side_to_move == WHITE) key ^= ZobristKeys[ZOBRIST_WHITE_TO_MOVE];
    return key;
}

uint64_t compute_pawn_key(const EngineBoard& board) {
    uint64_t key = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (const int* entry = board.pawn_list[colour]; *entry != 0; ++entry)
            key ^= piece_key(kind_of_code[board.cells[*entry]], *entry);
    return key;
}

// Uses one key for each count reached, so two white knights contribute material_key(2, 0) and
// material_key(2, 1). Adding or removing a man then changes exactly one term, and squares play no
// part.
uint64_t compute_material_key(const EngineBoard& board) {
    uint64_t key = 0;
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        for (int j = 0; j < board.count_by_kind[kind]; ++j)
            key ^= material_key(kind, j);
    return key;
}

bool position_is_legal(const EngineBoard& board) {
    // The opponent's king must not be attackable by the side to move, which could otherwise
    // capture it at once.
    const int them = 1 - board.side_to_move;
    return !square_attacked_by(board, board.piece_list[them][0], board.side_to_move);
}

bool board_to_fen(const EngineBoard& board, char* buffer, std::size_t size) {
    char text[128];
    int n = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = board.cells[square_at(file, rank)];
            if (code == EMPTY) {
                ++empty;
                continue;
            }
            // A run of empty squares is written as one digit before the next piece, or at the end
            // of the rank if no piece follows.
            if (empty > 0) text[n++] = static_cast<char>('0' + empty);
            empty = 0;
            text[n++] = piece_to_char(code);
        }
        if (empty > 0) text[n++] = static_cast<char>('0' + empty);
        text[n++] = rank > 0 ? '/' : ' ';
    }
    text[n++] = board.side_to_move == BLACK ? 'b' : 'w';
    text[n++] = ' ';
    if (board.castling == 0) text[n++] = '-';
    // Without rights the Chess960 case also goes to the else branch, where no bit is set, so the
    // dash stays alone.
    if (board.castling != 0 && board.chess960) {
        for (int right = 0; right < 4; ++right)
            if (board.castling & (1 << right))
                text[n++] = static_cast<char>((right < 2 ? 'A' : 'a') +
                                              file_of(board.castling_squares.rook[right]));
    } else {
        if (board.castling & CASTLE_WHITE_KING) text[n++] = 'K';
        if (board.castling & CASTLE_WHITE_QUEEN) text[n++] = 'Q';
        if (board.castling & CASTLE_BLACK_KING) text[n++] = 'k';
        if (board.castling & CASTLE_BLACK_QUEEN) text[n++] = 'q';
    }
    text[n++] = ' ';
    if (board.ep_target != NO_SQUARE) {
        // Writes two characters and a terminator; n moves on by two so the clock text overwrites
        // that terminator.
        square_to_text(board.ep_target, text + n, 3);
        n += 2;
    } else {
        text[n++] = '-';
    }
    text[n] = '\0';
    // at most 64 + 7 + 2 + 5 + 3 characters so far
    char clock[24];
    const int clock_length = std::snprintf(clock, sizeof clock, " %d 1", board.halfmove_clock);
    // The length leaves out the terminator, so an equal size is already too small. Nothing has
    // been copied yet, so on failure the caller's buffer is unchanged.
    if (clock_length < 0 || static_cast<std::size_t>(n + clock_length) >= size || buffer == nullptr)
        return false;
    std::memcpy(buffer, text, static_cast<std::size_t>(n));
    std::memcpy(buffer + n, clock, static_cast<std::size_t>(clock_length) + 1);
    return true;
}

} // namespace engine

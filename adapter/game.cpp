/*
 * Holds a game as a start board, a move list and a cursor. The current board is the position after
 * the first pos moves, and size counts the moves that can still be stepped through. Adding a move
 * cuts off what lay beyond the cursor, and going back means replaying from the start board, as
 * moves are not undone. Every change of position ends by refreshing the stored end status. A game
 * has to be set up by game_start or game_reset before the other calls.
 */
#include "adapter/game.h"

#include "adapter/attacks.h"
#include "adapter/log.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/shutdown.h"

namespace adapter {

const char* const StartPositionFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// Neither side can mate: no pawns, rooks or queens, and at most one minor
// piece, or one bishop each on squares of the same colour.
bool insufficient_material(const AdapterBoard& board) {
    const int heavy[] = {BLACK_PAWN, WHITE_PAWN, BLACK_ROOK, WHITE_ROOK, BLACK_QUEEN, WHITE_QUEEN};
    for (int piece : heavy)
        if (board.number[piece_kind(piece)] != 0) return false;
    const int knights =
        board.number[piece_kind(BLACK_KNIGHT)] + board.number[piece_kind(WHITE_KNIGHT)];
    const int black_bishops = board.number[piece_kind(BLACK_BISHOP)];
    const int white_bishops = board.number[piece_kind(WHITE_BISHOP)];
    // This covers bare kings as well as a single knight or bishop.
    if (knights + black_bishops + white_bishops <= 1) return true;
    // Past this line exactly one bishop each is left. Two knights, or two bishops on one side, do
    // not count as a draw here.
    if (knights != 0 || black_bishops != 1 || white_bishops != 1) return false;
    int colour_of[3] = {-1, -1, -1};
    for (int side = BLACK; side <= WHITE; ++side)
        for (int i = 0; i < board.list_size[side]; ++i) {
            const int sq = board.list[side][i];
            if (piece_is_bishop(board.square[sq])) colour_of[side] = sq_colour(sq);
        }
    return colour_of[BLACK] == colour_of[WHITE];
}

void refresh_status(AdapterGame& game) {
    game.status = static_cast<std::uint8_t>(board_end_status(game.board, game.keys, game.pos));
}

} // namespace

const char* game_result_text(int status) {
    switch (status) {
    case STATUS_BLACK_MATED: return "1-0 {White mates}";
    case STATUS_WHITE_MATED: return "0-1 {Black mates}";
    case STATUS_STALEMATE: return "1/2-1/2 {Stalemate}";
    case STATUS_MATERIAL: return "1/2-1/2 {Draw by insufficient material}";
    case STATUS_FIFTY: return "1/2-1/2 {Draw by fifty-move rule}";
    case STATUS_REPETITION: return "1/2-1/2 {Draw by repetition}";
    default: return "";
    }
}

int board_end_status(const AdapterBoard& board, const std::uint64_t* keys, int pos) {
    // Mate and stalemate come before the draw rules, so a mating move that also brings the clock
    // to 100 still wins.
    if (!any_legal_move(board)) {
        if (king_attacked(board, BLACK)) return STATUS_BLACK_MATED;
        if (king_attacked(board, WHITE)) return STATUS_WHITE_MATED;
        return STATUS_STALEMATE;
    }
    if (insufficient_material(board)) return STATUS_MATERIAL;
    // The clock counts half moves, so 100 of them are fifty moves by each side.
    if (board.half_move_clock >= 100) return STATUS_FIFTY;
    if (keys != nullptr) {
        // Positions before the last capture or pawn move cannot recur, so the search stops there.
        // With pos 12 and a clock of 8 it looks at keys 8, 6 and 4: steps of two keep the same
        // side to move, and four half moves are the shortest way back. Two equal keys plus the
        // current board make three occurrences.
        const int low = pos - board.half_move_clock > 0 ? pos - board.half_move_clock : 0;
        int equal = 0;
        for (int i = pos - 4; i >= low; i -= 2)
            if (keys[i] == board.key && ++equal == 2) return STATUS_REPETITION;
    }
    return STATUS_PLAYING;
}

void game_start(AdapterGame& game, const char* fen) {
    board_from_fen(game.start_board, fen);
    board_assign(game.board, game.start_board);
    game.size = 0;
    game.pos = 0;
    refresh_status(game);
}

void game_reset(AdapterGame& game) {
    game_start(game, StartPositionFen);
}

void game_add_move(AdapterGame& game, AdapterMove move) {
    if (game.pos >= GAME_MAX_MOVES) fatal_error("game_add_move(): game overflow\n");
    game.moves[game.pos] = move;
    // The key is stored before the move is played, so keys[i] belongs to the position after i
    // moves. The current position's key is found only in the board.
    game.keys[game.pos] = game.board.key;
    play_move(game.board, move);
    ++game.pos;
    game.size = game.pos;
    refresh_status(game);
}

void game_seek(AdapterGame& game, int index) {
    if (index < 0) index = 0;
    if (index > game.size) index = game.size;
    // From move 30, going to 28 replays 28 moves from the start, while going to 33 plays just
    // three more. The keys need no rewriting, because the same moves lead through the same
    // positions.
    if (index < game.pos) {
        board_assign(game.board, game.start_board);
        game.pos = 0;
    }
    for (; game.pos < index; ++game.pos)
        play_move(game.board, game.moves[game.pos]);
    refresh_status(game);
}

void game_take_back(AdapterGame& game) {
    if (game.pos == 0) return;
    game_seek(game, game.pos - 1);
    // Cutting size here drops the move taken back and any after it: at move 10 of 14, both pos and
    // size become 9.
    game.size = game.pos;
}

void game_board_at(const AdapterGame& game, AdapterBoard& board, int index) {
    // An index outside the game yields the current position. The game itself is not changed, so
    // its cursor stays put.
    if (index < 0 || index > game.size || index == game.pos) {
        board_assign(board, game.board);
        return;
    }
    int at = game.pos;
    if (index < game.pos) {
        board_assign(board, game.start_board);
        at = 0;
    } else {
        board_assign(board, game.board);
    }
    for (; at < index; ++at)
        play_move(board, game.moves[at]);
}

int game_end_status(const AdapterGame& game) {
    return game.status;
}

int game_turn(const AdapterGame& game) {
    return game.board.turn;
}

int game_pos(const AdapterGame& game) {
    return game.pos;
}

int game_size(const AdapterGame& game) {
    return game.size;
}

AdapterMove game_move(const AdapterGame& game, int index) {
    // Moves beyond the cursor can be read too, as long as they are below size.
    if (index < 0 || index >= game.size) return NO_MOVE;
    return game.moves[index];
}

int game_move_number(const AdapterGame& game) {
    return game.board.full_move_count;
}

void board_to_log(const AdapterBoard& board) {
    char fen[128];
    if (!fen_of_board(board, fen, sizeof fen)) fen[0] = '\0';
    log_line("VARLOCK %s\n", fen);
    log_line("VARLOCK\n");
    for (int rank = 7; rank >= 0; --rank) {
        // Eight squares of two characters each, plus the terminator.
        char row[2 * 8 + 1];
        int length = 0;
        for (int file = 0; file < 8; ++file) {
            const int kind = piece_kind(board.square[sq_make(file, rank)]);
            row[length++] = kind < 0 ? '-' : piece_letter(kind);
            row[length++] = ' ';
        }
        row[length] = '\0';
        log_line("VARLOCK %s\n", row);
    }
    log_line("VARLOCK\n");
    log_line("VARLOCK %s to play\n", board.turn == WHITE ? "white" : "black");
    log_line("VARLOCK\n");
}

} // namespace adapter

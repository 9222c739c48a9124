/*
 * Translates moves between the 16-bit encoding and coordinate or SAN text, and boards to and from
 * FEN. Writers append through TextOut, which cuts text that does not fit and makes them return
 * false. Move parsers return NO_MOVE for what they cannot read, but a move they do return may
 * still be illegal, so it has to pass move_legal before play_move. The two line functions do this
 * on a private copy of the board, reading or writing each move in the position left by the moves
 * before it.
 */
#include "adapter/notation.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "adapter/attacks.h"
#include "adapter/movegen.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"

namespace adapter {

namespace {

// Piece-type letters with their type bits, and the letter of each
// promotion code.
constexpr const char* TYPE_LETTERS = "PNBRQK";
// The filler at index 0 lines the letters up with the promotion codes: PROMOTE_ROOK is 3 and finds
// 'R'.
constexpr const char* PROMOTION_LETTERS = "?NBRQ";
// Same order as TYPE_LETTERS, because the index from type_of_letter is used here: 'Q' gives 4 and
// so QUEEN_BITS.
constexpr int TYPE_BITS[6] = {PAWN_BITS, KNIGHT_BIT, BISHOP_BIT, ROOK_BIT, QUEEN_BITS, KING_BIT};

// Longest move text either parser looks at; longer words name no move.
constexpr int MOVE_TEXT_MAX = 32;

// Bounded appender: never writes past size, remembers an overflow.
struct TextOut {
    char* buffer;
    int size;
    // Characters written, terminator not counted, so it is also the index of the terminator.
    int length;
    bool overflow;
};

void out_char(TextOut& out, char c) {
    // One place is kept for the terminator: with size 6 five characters fit and the sixth sets
    // overflow. The length then stands still, so later characters are dropped too.
    if (out.length + 1 >= out.size) {
        out.overflow = true;
        return;
    }
    out.buffer[out.length++] = c;
    out.buffer[out.length] = '\0';
}

void out_text(TextOut& out, const char* text) {
    for (; *text != '\0'; ++text)
        out_char(out, *text);
}

void out_square(TextOut& out, int sq) {
    out_char(out, static_cast<char>('a' + sq_file(sq)));
    out_char(out, static_cast<char>('1' + sq_rank(sq)));
}

// Square of a file letter and rank digit at text[0], text[1]; 0 otherwise.
int square_at(const char* text) {
    // The file is tested first, so on an empty string the terminator fails here and text[1] is not
    // read.
    if (text[0] < 'a' || text[0] > 'h') return 0;
    if (text[1] < '1' || text[1] > '8') return 0;
    return sq_make(text[0] - 'a', text[1] - '1');
}

// Index in TYPE_LETTERS of a piece letter, -1 for any other character: the
// first character of every move read from a game is looked up here.
int type_of_letter(char letter) {
    switch (letter) {
    case 'P': return 0;
    case 'N': return 1;
    case 'B': return 2;
    case 'R': return 3;
    case 'Q': return 4;
    case 'K': return 5;
    default: return -1;
    }
}

// Promotion code of a letter in either case, 0 for none.
int promotion_of_letter(char letter) {
    switch (letter) {
    case 'n':
    case 'N': return PROMOTE_KNIGHT;
    case 'b':
    case 'B': return PROMOTE_BISHOP;
    case 'r':
    case 'R': return PROMOTE_ROOK;
    case 'q':
    case 'Q': return PROMOTE_QUEEN;
    default: return PROMOTE_NONE;
    }
}

// A king move of two or more files along a rank becomes castling with the
// rook holding the right on that side; NO_MOVE when there is no such right.
// Any other move is returned as given.
AdapterMove with_castling_rule(const AdapterBoard& board, int from, int to, int promotion) {
    const int piece = board.square[from];
    if (piece_is_king(piece) && sq_rank(from) == sq_rank(to)) {
        const int distance = sq_file(to) - sq_file(from);
        // A one-file step stays an ordinary king move. From e1, g1 is distance 2 and h1 distance
        // 3; both pick side 0 and end on that right's rook square, which is how castling is
        // encoded.
        if (distance > 1 || distance < -1) {
            const int me = board.turn;
            if (me != BLACK && me != WHITE) return NO_MOVE;
            const int rook = board.castle[me][distance > 0 ? 0 : 1];
            if (rook == 0) return NO_MOVE;
            to = rook;
        }
    }
    return move_make(from, to, promotion);
}

int back_rank(int colour) {
    return colour == WHITE ? 0 : 7;
}

// Index of the character where the FEN breaks a rule, or -1 when it reads;
// the board is filled as far as it got.
int parse_fen(AdapterBoard& board, const char* text) {
    board_empty(board);
    if (text == nullptr) return 0;
    int i = 0;

    // Placement, rank 8 first.
    int rank = 7;
    // Squares already filled on the current rank, 0 to 8; 8 means the rank is complete.
    int file = 0;
    // Indexed by colour, 0 where no king was seen. With several kings of a colour the last one
    // read stays; board_from_fen_checked is what insists on exactly one.
    int king[3] = {0, 0, 0};
    int pieces[3] = {0, 0, 0};
    for (;; ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (rank != 0 || file != 8) return i;
            ++i;
            break;
        }
        if (c == '/') {
            // A rank must come to exactly eight squares before the next begins, and nothing may
            // follow the last one.
            if (file != 8 || rank == 0) return i;
            --rank;
            file = 0;
            continue;
        }
        if (c >= '1' && c <= '8') {
            // With five squares filled, '4' would make nine and is refused, so file stays within 0
            // to 8.
            if (file + (c - '0') > 8) return i;
            file += c - '0';
            continue;
        }
        const int piece = piece_from_letter(c);
        if (piece == 0 || file >= 8) return i;
        const int colour = piece_colour(piece);
        // The piece lists hold a chess army; a larger one cannot be kept.
        if (++pieces[colour] > MAX_PIECES_PER_COLOUR) return i;
        const int sq = sq_make(file, rank);
        board.square[sq] = static_cast<std::uint8_t>(piece);
        if (piece_is_king(piece)) king[colour] = sq;
        ++file;
    }

    // Side to move.
    if (text[i] == 'w') {
        board.turn = WHITE;
    } else if (text[i] == 'b') {
        board.turn = BLACK;
    } else {
        return i;
    }
    ++i;
    if (text[i] != ' ') return i;
    ++i;

    // Castling. Rights are recorded only for a king on its back rank and a
    // rook of its colour on that rank; anything else could not castle and would
    // send the castling walk off its rank.
    if (text[i] == '-') {
        ++i;
        if (text[i] != ' ') return i;
        ++i;
    } else {
        if (text[i] == ' ') return i;
        // The terminator is not a letter, so text that ends inside this field is reported as an
        // error instead of being read past.
        for (; text[i] != ' '; ++i) {
            const char c = text[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return i;
            const int colour = (c >= 'A' && c <= 'Z') ? WHITE : BLACK;
            const char upper = colour == WHITE ? c : static_cast<char>(c - 'a' + 'A');
            if (upper != 'K' && upper != 'Q' && (upper < 'A' || upper > 'H')) return i;
            const int row = back_rank(colour);
            const int king_sq = king[colour];
            // A right that cannot apply is dropped without failing the FEN; the same goes for the
            // other skips below.
            if (king_sq == 0 || sq_rank(king_sq) != row) continue;
            const int king_file = sq_file(king_sq);
            const int rook = piece_make(ROOK_BIT, colour);
            int found = 0;
            int side = 0;
            if (upper == 'K') {
                // A king on the h-file has no square beyond it for a rook.
                if (king_file > 6) continue;
                if (board.square[sq_make(7, row)] == rook) {
                    found = sq_make(7, row);
                } else {
                    // Walking inward from the g-file finds the outermost rook: with the king on e
                    // and rooks on f and g, the g rook gets the right.
                    for (int f = 6; f > king_file && found == 0; --f)
                        if (board.square[sq_make(f, row)] == rook) found = sq_make(f, row);
                }
                side = 0;
            } else if (upper == 'Q') {
                // The mirror case: a king on the a-file has nothing on its other side, and the
                // search below runs from the b-file towards the king.
                if (king_file < 1) continue;
                if (board.square[sq_make(0, row)] == rook) {
                    found = sq_make(0, row);
                } else {
                    for (int f = 1; f < king_file && found == 0; ++f)
                        if (board.square[sq_make(f, row)] == rook) found = sq_make(f, row);
                }
                side = 1;
            } else {
                // A file letter names the rook itself, as fen_of_board writes it under Chess960.
                // The side follows from the king: with the king on e, 'H' is file 7 against 4 and
                // gives side 0.
                const int sq = sq_make(upper - 'A', row);
                if (board.square[sq] != rook || sq == king_sq) continue;
                found = sq;
                side = sq_file(sq) > king_file ? 0 : 1;
            }
            if (found != 0) board.castle[colour][side] = static_cast<std::uint8_t>(found);
        }
        ++i;
    }

    // En passant.
    int ep = 0;
    if (text[i] == '-') {
        ++i;
    } else {
        ep = square_at(text + i);
        if (ep == 0) return i;
        i += 2;
    }
    // The text may end here, since both counters are optional.
    if (text[i] != ' ' && text[i] != '\0') return i;

    // An ep square is kept only where a pawn of the side to move could take
    // the pawn that just advanced two: that is what the book key counts, what
    // play_move records, and a square without such a pawn would let the
    // generator remove whatever stands on the partner square.
    if (ep != 0) {
        const int me = board.turn;
        const int opp = other_colour(me);
        const int forward = me == WHITE ? 16 : -16;
        const int partner = sq_ep_partner(ep);
        // With White to move and ep on e6, e6 and e7 must be empty, a black pawn must stand on e5
        // and a white one on d5 or f5. A square that fails is dropped and the FEN still reads.
        const bool sound =
            sq_rank(ep) == (me == WHITE ? 5 : 2) && board.square[ep] == EMPTY &&
            board.square[ep + forward] == EMPTY && board.square[partner] == pawn_of(opp) &&
            (board.square[partner - 1] == pawn_of(me) || board.square[partner + 1] == pawn_of(me));
        board.ep_square = sound ? static_cast<std::uint8_t>(ep) : 0;
    }

    // Optional counters; what is missing or unreadable keeps 0 and 1.
    unsigned long counter[2] = {0, 1};
    for (int n = 0; n < 2 && text[i] == ' '; ++n) {
        ++i;
        if (text[i] < '0' || text[i] > '9') break;
        unsigned long value = 0;
        // Digits stop counting once the value reaches 100000, so it cannot pass 999999 or
        // overflow, yet the remaining digits are still consumed.
        for (; text[i] >= '0' && text[i] <= '9'; ++i)
            if (value < 100000) value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        counter[n] = value;
    }
    board.half_move_clock = static_cast<std::uint16_t>(counter[0] > 65535 ? 65535 : counter[0]);
    // The board counts full moves from zero: FEN 1 is stored as 0, and fen_of_board adds the one
    // back. A written 0 is also stored as 0.
    const unsigned long full = counter[1] == 0 ? 0 : counter[1] - 1;
    board.full_move_count = static_cast<std::uint16_t>(full > 65534 ? 65534 : full);

    // Each error return comes before this call, so lists are built only from a placement that was
    // read completely.
    board_build_lists(board);
    return -1;
}

} // namespace

bool move_to_can(AdapterMove move, const AdapterBoard& board, char* buffer, int size) {
    // The longest result, such as e7e8q, takes five characters and a terminator.
    if (buffer == nullptr || size <= 5 || move == NO_MOVE) return false;
    const int from = move_from(move);
    int to = move_to(move);
    const int promotion = move_promotion(move);
    // The three-bit field can hold 5 to 7, which have no entry in PROMOTION_LETTERS.
    if (promotion > PROMOTE_QUEEN) return false;
    if (is_castling(move, board) && !option_bool("Chess960")) {
        // Only a king on the e-file with a corner rook is rewritten, so e1h1 goes out as e1g1 and
        // e8a8 as e8c8. Any other castling keeps the king-takes-rook form.
        const bool standard = (from == sq_make(4, 0) && (to == SQ_H1 || to == SQ_A1)) ||
                              (from == sq_make(4, 7) && (to == SQ_H8 || to == SQ_A8));
        if (standard) to = sq_make(to > from ? 6 : 2, sq_rank(from));
    }
    TextOut out{buffer, size, 0, false};
    buffer[0] = '\0';
    out_square(out, from);
    out_square(out, to);
    if (promotion != PROMOTE_NONE)
        out_char(out, static_cast<char>(PROMOTION_LETTERS[promotion] - 'A' + 'a'));
    return !out.overflow;
}

AdapterMove can_to_move(const char* text, const AdapterBoard& board) {
    if (text == nullptr) return NO_MOVE;
    // Four characters make both square reads valid, and text[4] is then at worst the terminator.
    if (std::strlen(text) < 4) return NO_MOVE;
    const int from = square_at(text);
    const int to = square_at(text + 2);
    if (from == 0 || to == 0) return NO_MOVE;
    int promotion = PROMOTE_NONE;
    if (text[4] != '\0') {
        promotion = promotion_of_letter(text[4]);
        if (promotion == PROMOTE_NONE) return NO_MOVE;
    } else if (option_bool("PromoteWorkAround")) {
        // A bare pawn move to the last rank is taken as a queen promotion: with a white pawn on
        // e7, e7e8 reads like e7e8q. The colour comes from the piece, not from the side to move.
        const int piece = board.square[from];
        const int last = piece_colour(piece) == WHITE ? 7 : 0;
        if (piece_is_pawn(piece) && sq_rank(to) == last) promotion = PROMOTE_QUEEN;
    }
    return with_castling_rule(board, from, to, promotion);
}

bool move_to_san(AdapterMove move, const AdapterBoard& board, char* buffer, int size) {
    // Seven characters are the most needed, as in exd8=Q# or Qa1xc3+, and the terminator makes
    // eight.
    if (buffer == nullptr || size <= 7 || move == NO_MOVE) return false;
    buffer[0] = '\0';
    const int from = move_from(move);
    const int to = move_to(move);
    const int promotion = move_promotion(move);
    const int piece = board.square[from];
    if (piece == EMPTY || promotion > PROMOTE_QUEEN) return false;
    TextOut out{buffer, size, 0, false};

    // Castling goes first because its destination is the rook's square; as a plain king move it
    // would name that square. The rook's side of the king decides the text, wherever the two
    // start.
    if (is_castling(move, board)) {
        out_text(out, from < to ? "O-O" : "O-O-O");
    } else if (piece_is_pawn(piece)) {
        // A pawn capture names its origin file even when only one pawn could take; is_capture
        // covers en passant as well.
        if (is_capture(move, board)) {
            out_char(out, static_cast<char>('a' + sq_file(from)));
            out_char(out, 'x');
        }
        out_square(out, to);
        if (promotion != PROMOTE_NONE) {
            out_char(out, '=');
            out_char(out, PROMOTION_LETTERS[promotion]);
        }
    } else {
        int type = 0;
        // The whole type is compared, because a queen carries the bishop and rook bits too.
        while (type < 6 && TYPE_BITS[type] != piece_type(piece))
            ++type;
        if (type == 6) return false;
        out_char(out, TYPE_LETTERS[type]);
        // Other legal moves of a piece of the same code to the same square.
        AdapterMoveList legal;
        moves_legal(legal, board);
        int others = 0;
        int same_file = 0;
        int same_rank = 0;
        // Knights on b1 and f3 both reaching d2 give Nbd2, but if the f3 knight is pinned its move
        // is not in the list and Nd2 is enough.
        for (int i = 0; i < legal.count; ++i) {
            const int other = move_from(legal.move[i]);
            if (other == from || move_to(legal.move[i]) != to || board.square[other] != piece)
                continue;
            ++others;
            if (sq_file(other) == sq_file(from)) ++same_file;
            if (sq_rank(other) == sq_rank(from)) ++same_rank;
        }
        if (others > 0) {
            // The file is preferred, then the rank, then both. Rooks on a1 and h1 going to d1 give
            // Rad1; rooks on a1 and a5 going to a3 give R1a3. A queen on a1 going to c3 with
            // others on a3 and c1 shares a file and a rank, hence Qa1c3.
            if (same_file == 0) {
                out_char(out, static_cast<char>('a' + sq_file(from)));
            } else if (same_rank == 0) {
                out_char(out, static_cast<char>('1' + sq_rank(from)));
            } else {
                out_square(out, from);
            }
        }
        if (is_capture(move, board)) out_char(out, 'x');
        out_square(out, to);
    }

    // Mate is asked first, since a mating move gives check as well and would otherwise get '+'.
    if (gives_mate(move, board)) {
        out_char(out, '#');
    } else if (gives_check(move, board)) {
        out_char(out, '+');
    }
    return !out.overflow;
}

// Strips the text from the right (check sign, promotion, destination, capture sign), then reads
// the origin hints left over from the left. What the hints leave open is settled by searching the
// board.
AdapterMove san_to_move(const char* text, const AdapterBoard& board) {
    if (text == nullptr) return NO_MOVE;
    const int me = board.turn;
    if (me != BLACK && me != WHITE) return NO_MOVE;
    // Read in place: every test below looks at san[0 .. end), end excluding
    // a check or mate sign.
    const char* san = text;
    const std::size_t length = std::strlen(text);
    if (length == 0 || length >= MOVE_TEXT_MAX) return NO_MOVE;
    int end = static_cast<int>(length);
    if (san[end - 1] == '+' || san[end - 1] == '#') --end;
    if (end == 0) return NO_MOVE;

    if ((end == 3 && std::memcmp(san, "O-O", 3) == 0) ||
        (end == 5 && std::memcmp(san, "O-O-O", 5) == 0)) {
        // Only the right and the king are looked up; whether the path is free and unattacked is
        // left to move_legal.
        const int rook = board.castle[me][end == 3 ? 0 : 1];
        const int king = king_square(board, me);
        if (rook == 0 || king == 0) return NO_MOVE;
        return move_make(king, rook, PROMOTE_NONE);
    }

    int start = 0;
    int type_bits = 0;
    bool piece_given = false;
    // Only capitals name a piece, so bxc3 is a pawn capture from the b-file and Bxc3 a bishop
    // move.
    if (const int type = type_of_letter(san[0]); type >= 0) {
        type_bits = TYPE_BITS[type];
        piece_given = true;
        start = 1;
    }

    int promotion = PROMOTE_NONE;
    // Text not ending in a rank digit must end in a promotion letter, with or without '='. For
    // exd8=Q end goes from 6 to 5 to 4, leaving exd8.
    if (end > start && (san[end - 1] < '0' || san[end - 1] > '9')) {
        const char letter = san[end - 1];
        promotion = promotion_of_letter(letter);
        if (promotion == PROMOTE_NONE) return NO_MOVE;
        --end;
        if (end > start && san[end - 1] == '=') --end;
    }

    if (end - start < 2) return NO_MOVE;
    const char to_file = san[end - 2];
    const char to_rank = san[end - 1];
    if (to_file < 'a' || to_file > 'h' || to_rank < '1' || to_rank > '8') return NO_MOVE;
    const int to = sq_make(to_file - 'a', to_rank - '1');
    end -= 2;
    // The separator is dropped without consulting the board, so Ng1-f3 reads like Ng1f3.
    if (end > start && (san[end - 1] == 'x' || san[end - 1] == '-')) --end;

    int from_file = -1;
    int from_rank = -1;
    if (end > start && san[start] >= 'a' && san[start] <= 'h') from_file = san[start++] - 'a';
    if (end > start && san[start] >= '1' && san[start] <= '8') from_rank = san[start++] - '1';
    // Both hints are optional but come file first; a character that is neither makes the text
    // unreadable.
    if (start != end) return NO_MOVE;

    // A full origin needs no search. King moves still pass the castling rule, so e1g1 becomes
    // castling here too.
    if (from_file >= 0 && from_rank >= 0)
        return with_castling_rule(board, sq_make(from_file, from_rank), to, promotion);

    const int pawn = pawn_of(me);
    if (!piece_given && from_file < 0) {
        // A pawn push.
        const int forward = me == WHITE ? 16 : -16;
        if (board.square[to] != EMPTY) return NO_MOVE;
        int from = to - forward;
        // Two steps back are tried only from the double-push rank and over an empty square: for
        // White's e4, an empty e3 leads to e2, while a pawn on e3 is itself the mover.
        if (board.square[from] == EMPTY && sq_rank(to) == (me == WHITE ? 3 : 4)) from -= forward;
        if (board.square[from] != pawn) return NO_MOVE;
        if (from_rank >= 0 && sq_rank(from) != from_rank) return NO_MOVE;
        return move_make(from, to, promotion);
    }

    const int wanted = piece_given ? piece_make(type_bits, me) : pawn;
    int found = 0;
    int candidates = 0;
    for (int i = 0; i < board.list_size[me]; ++i) {
        const int from = board.list[me][i];
        if (board.square[from] != wanted) continue;
        if (from_file >= 0 && sq_file(from) != from_file) continue;
        if (from_rank >= 0 && sq_rank(from) != from_rank) continue;
        if (!piece_reaches(board, wanted, from, to)) continue;
        // Pieces ruled out here do not count as candidates, which matches move_to_san leaving
        // pinned pieces out when it looks for ambiguity.
        if (leaves_pin_line(board, from, to, me)) continue;
        found = from;
        ++candidates;
    }
    // None means no such move and two or more mean ambiguous text; neither is guessed at.
    if (candidates != 1) return NO_MOVE;
    return move_make(found, to, promotion);
}

// The result is a NO_MOVE-terminated list, and capacity includes that end mark: 4 holds three
// moves. An unreadable or illegal word just ends the line and still returns true; running out of
// room returns false with the moves that fitted.
bool text_to_line(AdapterMove* line, const AdapterBoard& board, const char* text, int capacity) {
    if (line == nullptr || capacity < 1) return false;
    line[0] = NO_MOVE;
    if (text == nullptr) return true;
    AdapterBoard copy;
    board_assign(copy, board);
    int count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (*p == '\0') break;
        const char* word = p;
        while (*p != ' ' && *p != '\0')
            ++p;
        const std::size_t length = static_cast<std::size_t>(p - word);
        char move_text[MOVE_TEXT_MAX];
        // A word must leave room for its terminator, so 32 characters or more end the line.
        if (length >= sizeof move_text) break;
        std::memcpy(move_text, word, length);
        move_text[length] = '\0';
        const AdapterMove move = can_to_move(move_text, copy);
        if (move == NO_MOVE || !move_legal(move, copy)) break;
        // Tested only after the word proved to be a legal move, so a full line followed by
        // unreadable text still returns true.
        if (count >= capacity - 1) {
            line[count] = NO_MOVE;
            return false;
        }
        line[count++] = move;
        line[count] = NO_MOVE;
        play_move(copy, move);
    }
    return true;
}

bool line_to_text(const AdapterMove* line, const AdapterBoard& board, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return false;
    // Emptied before the size test, so a refused small buffer holds a valid empty string.
    buffer[0] = '\0';
    if (size < 1024) return false;
    if (line == nullptr) return true;
    AdapterBoard copy;
    board_assign(copy, board);
    int length = 0;
    for (int i = 0; line[i] != NO_MOVE; ++i) {
        // play_move relies on a legal move, so the first illegal one ends the text, with true as
        // the result.
        if (!move_legal(line[i], copy)) break;
        char san[16];
        if (!move_to_san(line[i], copy, san, sizeof san)) break;
        // The separating space is counted from the second move on. At length 1020 with size 1024,
        // a need of 4 is refused because the terminator would not fit.
        const int need = static_cast<int>(std::strlen(san)) + (length > 0 ? 1 : 0);
        if (length + need >= size) return false;
        if (length > 0) buffer[length++] = ' ';
        // Copying the terminator along keeps the buffer a complete string after each move, also
        // when a later one does not fit.
        std::memcpy(buffer + length, san, std::strlen(san) + 1);
        length += static_cast<int>(std::strlen(san));
        play_move(copy, line[i]);
    }
    return true;
}

// Fills the caller's board directly and treats a parse error as fatal. Text that may be wrong
// belongs in board_from_fen_checked, which reports failure instead.
void board_from_fen(AdapterBoard& board, const char* text) {
    const int error = parse_fen(board, text);
    if (error >= 0) fatal_error("board_from_fen(): bad FEN (pos=%d)\n", error);
}

bool board_from_fen_checked(AdapterBoard& board, const char* text) {
    // Parsing into a local board leaves the caller's untouched on every failure.
    AdapterBoard parsed;
    if (parse_fen(parsed, text) >= 0) return false;
    for (int colour = BLACK; colour <= WHITE; ++colour) {
        const int king = piece_make(KING_BIT, colour);
        if (parsed.number[piece_kind(king)] != 1) return false;
        // The engine keeps at most a chess army's pawns and refuses more.
        if (parsed.number[piece_kind(pawn_of(colour))] > 8) return false;
    }
    for (int file = 0; file < 8; ++file)
        for (int rank : {0, 7})
            if (piece_is_pawn(parsed.square[sq_make(file, rank)])) return false;
    // The side that has just moved may not stand in check, or its king could be taken at once.
    if (king_attacked(parsed, other_colour(parsed.turn))) return false;
    board_assign(board, parsed);
    return true;
}

bool fen_of_board(const AdapterBoard& board, char* buffer, int size) {
    // A refused size leaves the buffer unwritten; above it the overflow flag still guards each
    // character.
    if (buffer == nullptr || size < 92) return false;
    buffer[0] = '\0';
    TextOut out{buffer, size, 0, false};
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int piece = board.square[sq_make(file, rank)];
            const int kind = piece_kind(piece);
            if (kind < 0) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it, or at the end of
            // the rank: a lone white pawn on e4 gives 4P3.
            if (empty > 0) out_char(out, static_cast<char>('0' + empty));
            empty = 0;
            out_char(out, piece_letter(kind));
        }
        if (empty > 0) out_char(out, static_cast<char>('0' + empty));
        if (rank > 0) out_char(out, '/');
    }
    out_text(out, board.turn == WHITE ? " w " : " b ");
    if (castling_bits(board) == 0) {
        out_char(out, '-');
    } else if (option_bool("Chess960")) {
        // Rights are named by the rook's file, capitals for White, so a right held by a rook off
        // the corner stays unambiguous: a white rook on g1 gives G.
        const int order[4][2] = {{WHITE, 0}, {WHITE, 1}, {BLACK, 0}, {BLACK, 1}};
        for (const auto& entry : order) {
            const int rook = board.castle[entry[0]][entry[1]];
            if (rook == 0) continue;
            const char letter = static_cast<char>('a' + sq_file(rook));
            out_char(out, entry[0] == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter);
        }
    } else {
        const char* letters = "KQkq";
        const int bits = castling_bits(board);
        // Bit j selects letters[j]: bits of 5 have 0 and 2 set and print Kk.
        for (int j = 0; j < 4; ++j)
            if (bits & (1 << j)) out_char(out, letters[j]);
    }
    out_char(out, ' ');
    if (board.ep_square != 0 && sq_is_on_board(board.ep_square)) {
        out_square(out, board.ep_square);
    } else {
        out_char(out, '-');
    }
    char counters[32];
    std::snprintf(counters, sizeof counters, " %d %d", board.half_move_clock,
                  board.full_move_count + 1);
    out_text(out, counters);
    return !out.overflow;
}

} // namespace adapter

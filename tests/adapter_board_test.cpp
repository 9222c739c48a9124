// The adapter's board: square numbering, piece codes, the key table and
// key rule, incremental upkeep of lists and key, attack and pin tests.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/attacks.h"
#include "adapter/board.h"
#include "adapter/book_keys.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

using namespace adapter;

// Blank lines are dropped, so an index counts only lines with text. An unreadable file fails the
// test but still returns an empty list, which is why the callers assert on the size before they
// use the lines.
std::vector<std::string> ReadLines(const std::string& name) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in.good()) << "cannot read " << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Castling from off the home files is Chess960's: a test of it sets the
// mode for its time.
struct Chess960Mode {
    // Being an object, the mode is also switched off when an ASSERT returns early from the test
    // body, so a failed test does not leave Chess960 on for the next one.
    Chess960Mode() {
        options_defaults();
        option_store("Chess960", "true");
    }
    ~Chess960Mode() { option_store("Chess960", "false"); }
};

// A fatal assertion cannot be used in a function that returns a value, so a bad FEN is reported
// here and the test goes on with whatever the board holds.
AdapterBoard BoardOf(const std::string& fen) {
    AdapterBoard board;
    EXPECT_TRUE(board_from_fen_checked(board, fen.c_str())) << fen;
    return board;
}

// Checks that the text parses and that the move is legal before the caller hands it to play_move.
// As in BoardOf, a failure is recorded but the move is returned all the same.
AdapterMove Can(const AdapterBoard& board, const char* text) {
    const AdapterMove move = can_to_move(text, board);
    EXPECT_NE(move, NO_MOVE) << text;
    EXPECT_TRUE(move_legal(move, board)) << text;
    return move;
}

// Everything the lists, counts and key must say about the squares.
void ExpectConsistent(const AdapterBoard& board, const std::string& where) {
    // Adds the position or move to each failure below, since the same checks run for thousands of
    // boards.
    SCOPED_TRACE(where);
    // Both counts are made afresh from the squares, and the board's own counts and list sizes are
    // held against them further down.
    int number[12] = {};
    int pieces[3] = {};
    for (int index = 0; index < 64; ++index) {
        const int sq = sq_from_64(index);
        const int piece = board.square[sq];
        if (piece == EMPTY) {
            EXPECT_EQ(board.pos[sq], 255) << index;
            continue;
        }
        const int colour = piece_colour(piece);
        // Fatal, because the colour is used as an index into pieces and the board's lists on the
        // next lines.
        ASSERT_TRUE(colour == BLACK || colour == WHITE) << index;
        ++number[piece_kind(piece)];
        ++pieces[colour];
        // The slot must lie inside the list before it is used as an index. As each piece's slot
        // has to lead back to its own square, no two pieces can share one, and with the equal
        // sizes checked below the list has no stray entries.
        ASSERT_LT(board.pos[sq], board.list_size[colour]) << index;
        EXPECT_EQ(board.list[colour][board.pos[sq]], sq) << index;
    }
    // Walks the whole array, not just the 64 squares, so a move that wrote outside the playing
    // area shows up here.
    for (int sq = 0; sq < BOARD_SIZE; ++sq)
        if (!sq_is_on_board(sq)) {
            EXPECT_EQ(board.square[sq], BORDER) << sq;
        }
    for (int kind = 0; kind < 12; ++kind)
        EXPECT_EQ(board.number[kind], number[kind]) << kind;
    for (int colour = BLACK; colour <= WHITE; ++colour) {
        EXPECT_EQ(board.list_size[colour], pieces[colour]);
        // The entry after the last piece is 0, which is no square of the board and so can mark the
        // end of the list.
        EXPECT_EQ(board.list[colour][board.list_size[colour]], 0);
        EXPECT_TRUE(piece_is_king(board.square[board.list[colour][0]])) << "king first";
    }
    // The board's key is updated move by move; position_key gives the value it has to match, so a
    // term left out or applied twice in an update is found.
    EXPECT_EQ(board.key, position_key(board));
}

TEST(AdapterBoardKeys, TableEqualsDataFile) {
    const std::vector<std::string> lines = ReadLines("book-keys.txt");
    // Fatal, because a shorter file would make the loop read past the end of lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ZOBRIST_KEY_COUNT));
    for (int i = 0; i < ZOBRIST_KEY_COUNT; ++i)
        EXPECT_EQ(ZobristKeys[i], std::stoull(lines[i], nullptr, 16)) << "entry " << i;
}

TEST(AdapterBoardKeys, PublishedVectors) {
    const std::vector<std::string> lines = ReadLines("book-keys-vectors.txt");
    ASSERT_GE(lines.size(), 30u);
    for (const std::string& line : lines) {
        // A line is a FEN, a semicolon and the key in hexadecimal. Blanks before the semicolon are
        // cut off so that the FEN ends with its last field.
        const std::size_t semi = line.find(';');
        ASSERT_NE(semi, std::string::npos) << line;
        std::string fen = line.substr(0, semi);
        while (!fen.empty() && fen.back() == ' ')
            fen.pop_back();
        const std::uint64_t expected = std::stoull(line.substr(semi + 1), nullptr, 16);
        const AdapterBoard board = BoardOf(fen);
        // The key stored while the FEN was loaded and the one from position_key are checked
        // separately, so a fault in one is not hidden by the other.
        EXPECT_EQ(board.key, expected) << fen;
        EXPECT_EQ(position_key(board), expected) << fen;
    }
}

TEST(AdapterBoardKeys, StartPositionAndDoublePushes) {
    AdapterBoard board = BoardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(board.key, 0x463B96181691FC9CULL);
    // No black pawn beside e4: no ep square and no ep term in the key.
    play_move(board, Can(board, "e2e4"));
    EXPECT_EQ(board.ep_square, 0);
    EXPECT_EQ(board.key, 0x823C9B50FD114196ULL);
    play_move(board, Can(board, "d7d5"));
    play_move(board, Can(board, "e4e5"));
    // f5 lands beside the e5 pawn: the ep square is kept and keyed.
    play_move(board, Can(board, "f7f5"));
    // Files and ranks count from 0, so this is f6, the square the pawn passed over, and not f5
    // where it stands.
    EXPECT_EQ(board.ep_square, sq_make(5, 5));
    EXPECT_EQ(board.key, 0x22A48B5A8E47FF78ULL);
    ExpectConsistent(board, "after f5");
}

TEST(AdapterBoardSquares, Numbering) {
    // Rows are 16 apart and a1 is 36, so a square is 36 + file + 16 * rank: e4, file 4 and rank 3,
    // is 36 + 4 + 48 = 88. The four corners pin this down.
    EXPECT_EQ(sq_make(0, 0), 36);
    EXPECT_EQ(sq_make(7, 0), 43);
    EXPECT_EQ(sq_make(0, 7), 148);
    EXPECT_EQ(sq_make(7, 7), 155);
    std::set<int> seen;
    for (int index = 0; index < 64; ++index) {
        const int sq = sq_from_64(index);
        EXPECT_EQ(sq_to_64(sq), index);
        EXPECT_EQ(sq_file(sq), index % 8);
        EXPECT_EQ(sq_rank(sq), index / 8);
        seen.insert(sq);
    }
    // 64 different numbers, so no two board indices share a square.
    EXPECT_EQ(seen.size(), 64u);
    // Runs from one below the array to one past it, so indices just outside must give 255 as well
    // as the border squares do.
    for (int sq = -1; sq <= BOARD_SIZE; ++sq)
        if (seen.count(sq) == 0) {
            EXPECT_EQ(sq_to_64(sq), 255) << sq;
        }
    EXPECT_EQ(sq_from_64(64), 0);
    EXPECT_EQ(sq_from_64(-1), 0);
    // a1 is dark, h1 light.
    EXPECT_NE(sq_colour(sq_make(0, 0)), sq_colour(sq_make(7, 0)));
    EXPECT_EQ(sq_colour(sq_make(0, 0)), sq_colour(sq_make(7, 7)));
}

TEST(AdapterBoardSquares, TextIsExactlyTwoCharacters) {
    struct Case {
        const char* text;
        int square;
    };
    const Case cases[] = {{"a1", sq_make(0, 0)},
                          {"h8", sq_make(7, 7)},
                          {"e4", sq_make(4, 3)},
                          {"a1 ", 0},
                          {"a", 0},
                          {"", 0},
                          {"i1", 0},
                          {"a9", 0},
                          {"a0", 0},
                          {"A1", 0},
                          {"e44", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sq_from_text(c.text), c.square) << '"' << c.text << '"';
    EXPECT_EQ(sq_from_text(nullptr), 0);
    // Room for two characters and the closing zero; a size of 2 must therefore be refused, and so
    // must square 0, which has no name.
    char text[3];
    EXPECT_TRUE(sq_to_text(sq_make(6, 2), text, sizeof text));
    EXPECT_STREQ(text, "g3");
    EXPECT_FALSE(sq_to_text(sq_make(6, 2), text, 2));
    EXPECT_FALSE(sq_to_text(0, text, sizeof text));
}

TEST(AdapterBoardPieces, KindsAndLetters) {
    // The letters stand in the order of the kinds, black on even and white on odd places: 'N' is
    // at 3, so a white knight has kind 3. One index can thus check letter, code, kind and colour
    // together.
    const char* letters = "pPnNbBrRqQkK";
    const int codes[12] = {BLACK_PAWN,   WHITE_PAWN,   BLACK_KNIGHT, WHITE_KNIGHT,
                           BLACK_BISHOP, WHITE_BISHOP, BLACK_ROOK,   WHITE_ROOK,
                           BLACK_QUEEN,  WHITE_QUEEN,  BLACK_KING,   WHITE_KING};
    for (int kind = 0; kind < 12; ++kind) {
        EXPECT_EQ(piece_from_letter(letters[kind]), codes[kind]);
        EXPECT_EQ(piece_kind(codes[kind]), kind);
        EXPECT_EQ(piece_letter(kind), letters[kind]);
        EXPECT_EQ(piece_colour(codes[kind]), kind % 2 == 0 ? BLACK : WHITE);
    }
    EXPECT_EQ(piece_from_letter('x'), 0);
    EXPECT_EQ(piece_from_letter('\0'), 0);
    // Neither value is a piece, so both give -1, which must not be used as an index into the
    // counts.
    EXPECT_EQ(piece_kind(EMPTY), -1);
    EXPECT_EQ(piece_kind(BORDER), -1);
    EXPECT_TRUE(piece_is_queen(WHITE_QUEEN));
    EXPECT_TRUE(piece_is_rook(BLACK_ROOK));
    EXPECT_FALSE(piece_is_rook(BLACK_QUEEN));
    EXPECT_TRUE(piece_is_bishop(WHITE_BISHOP));
    EXPECT_FALSE(piece_is_bishop(WHITE_QUEEN));
    EXPECT_TRUE(piece_is_slider(WHITE_QUEEN));
    EXPECT_FALSE(piece_is_slider(WHITE_KNIGHT));
}

// Random play from every perft position: after every move the lists,
// counts and incremental key must agree with the squares.
TEST(AdapterBoardUpkeep, RandomPlayKeepsListsAndKey) {
    const std::vector<std::string> lines = ReadLines("perft.epd");
    ASSERT_FALSE(lines.empty());
#ifdef QUARN_SANITIZED
    const int walks = 2;
#else
    const int walks = 10;
#endif
    // A fixed seed gives the same walks on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    int moves_played = 0;
    for (const std::string& line : lines) {
        const std::string fen = line.substr(0, line.find(" ;"));
        const AdapterBoard start = BoardOf(fen);
        ExpectConsistent(start, fen);
        for (int walk = 0; walk < walks; ++walk) {
            AdapterBoard board;
            // Every walk begins again from the loaded position, as the board is changed in place
            // by the moves.
            board_assign(board, start);
            for (int ply = 0; ply < 80; ++ply) {
                AdapterMoveList list;
                moves_legal(list, board);
                // Mate or stalemate ends the walk early, and leaving here also keeps the modulo
                // below from dividing by zero.
                if (list.count == 0) break;
                // The low bits of such a generator repeat after very few steps, the lowest one
                // just alternating, so the move is picked from the bits above the lowest eight.
                seed = seed * 1103515245u + 12345u;
                const AdapterMove move = list.move[(seed >> 8) % list.count];
                play_move(board, move);
                ++moves_played;
                ExpectConsistent(board, fen + " ply " + std::to_string(ply));
                // An ASSERT inside ExpectConsistent only returns from that function. Without this
                // test a broken board would be played on and repeat its failure at every ply.
                if (HasFatalFailure()) return;
            }
        }
    }
    // Guards against passing with hardly a move made, for instance if the generator returned empty
    // lists.
    EXPECT_GT(moves_played, 1000);
}

TEST(AdapterBoardUpkeep, CastlingRightsFollowKingAndRooks) {
    const std::string fen = "r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1";
    struct Case {
        const char* move;
        // 1 and 2 are White's king and queen side, 4 and 8 Black's. After g2a8 only the 8 is gone,
        // leaving 7.
        int bits_after;
    };
    const Case cases[] = {
        {"g2a8", 1 | 2 | 4}, // the rook captured on its square takes black's queen side
        {"h1h8", 2 | 8},     // a rook leaving h1 and taking h8: both king sides go
        {"e1d1", 4 | 8},     // a king move clears both own rights
        {"a1b1", 1 | 4 | 8}, {"e1g1", 4 | 8}, // castling
    };
    for (const Case& c : cases) {
        AdapterBoard board = BoardOf(fen);
        // All four rights must be there at first, 1 + 2 + 4 + 8, or a right missing later would
        // prove nothing about the move.
        ASSERT_EQ(castling_bits(board), 15);
        play_move(board, Can(board, c.move));
        EXPECT_EQ(castling_bits(board), c.bits_after) << c.move;
        ExpectConsistent(board, c.move);
    }
}

TEST(AdapterBoardUpkeep, CastlingPlacesKingAndRook) {
    const Chess960Mode mode;
    struct Case {
        const char* fen;
        const char* move;
        const char* after; // placement after the move
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R"},
        // Chess960: the king lands where the rook stood, the rook where the king stood.
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1"},
        {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "4k3/8/8/8/8/8/8/2KR4"},
        // The king already on its target square.
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1"},
    };
    for (const Case& c : cases) {
        AdapterBoard board = BoardOf(c.fen);
        const AdapterMove move = Can(board, c.move);
        // King and rook may land on each other's squares: in the f1g1 case each target is still
        // occupied by the partner when the move starts. The own rook on the king's target must not
        // make it a capture either.
        ASSERT_TRUE(is_castling(move, board));
        EXPECT_FALSE(is_capture(move, board));
        play_move(board, move);
        char fen[128];
        ASSERT_TRUE(fen_of_board(board, fen, sizeof fen));
        // Only the placement, up to the first blank, is compared; rights and counters are left to
        // other checks.
        EXPECT_EQ(std::string(fen).substr(0, std::string(fen).find(' ')), c.after) << c.fen;
        ExpectConsistent(board, c.fen);
    }
}

TEST(AdapterBoardUpkeep, CapturesAndPromotions) {
    // En passant removes the pawn beside, a promotion keeps the list slot.
    AdapterBoard board = BoardOf("4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1");
    ASSERT_EQ(board.ep_square, sq_make(3, 5));
    // A copy takes en passant, so the promotion below can start from the same untouched position.
    AdapterBoard ep;
    board_assign(ep, board);
    const AdapterMove take = Can(ep, "e5d6");
    EXPECT_TRUE(is_capture(take, ep));
    play_move(ep, take);
    // The captured pawn stood on d5, beside the capturer and not on its target d6, so d5 has to be
    // emptied separately.
    EXPECT_EQ(ep.square[sq_make(3, 4)], EMPTY);
    EXPECT_EQ(ep.square[sq_make(3, 5)], WHITE_PAWN);
    EXPECT_EQ(ep.number[piece_kind(BLACK_PAWN)], 0);
    EXPECT_EQ(ep.half_move_clock, 0);
    ExpectConsistent(ep, "en passant");

    // Read before the move, since b7 is empty afterwards. The knight must take over the pawn's
    // slot on b8.
    const int slot = board.pos[sq_make(1, 6)];
    play_move(board, Can(board, "b7b8n"));
    EXPECT_EQ(board.square[sq_make(1, 7)], WHITE_KNIGHT);
    EXPECT_EQ(board.pos[sq_make(1, 7)], slot);
    EXPECT_EQ(board.number[piece_kind(WHITE_PAWN)], 1);
    EXPECT_EQ(board.number[piece_kind(WHITE_KNIGHT)], 1);
    // The right to take on d6 lasts one move and lapses because White promoted instead.
    EXPECT_EQ(board.ep_square, 0);
    ExpectConsistent(board, "promotion");
}

TEST(AdapterBoardGeneration, KingReachesOwnRookOnlyByCastling) {
    const Chess960Mode mode;
    // King e1 beside its castling rook f1: g1 attacked, so no castling and no
    // other move onto f1.
    AdapterMoveList list;
    const AdapterBoard blocked = BoardOf("8/8/8/8/8/8/7k/4KR2 w F - 0 1");
    moves_pseudo(list, blocked);
    const AdapterMove onto_rook = move_make(sq_make(4, 0), sq_make(5, 0), PROMOTE_NONE);
    EXPECT_FALSE(list_contains(list, onto_rook));
    const AdapterBoard free = BoardOf("8/8/8/8/8/7k/8/4KR2 w F - 0 1");
    moves_pseudo(list, free);
    // Counted rather than looked up, so a move generated twice, once as a king step and once as
    // castling, would give 2 and fail.
    int found = 0;
    for (int i = 0; i < list.count; ++i)
        found += list.move[i] == onto_rook;
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(move_legal(onto_rook, free));
    // Without the right the same geometry gives nothing onto the rook.
    const AdapterBoard no_right = BoardOf("8/8/8/8/8/7k/8/4KR2 w - - 0 1");
    EXPECT_FALSE(move_legal(onto_rook, no_right));
}

TEST(AdapterBoardGeneration, CastlingConditions) {
    const Chess960Mode mode;
    struct Case {
        const char* name;
        const char* fen;
        const char* king;
        const char* rook;
        bool allowed;
    };
    // Only the squares the king stands on, crosses or reaches must be free from attack. From e1 to
    // the queen side these are e1, d1 and c1, so an attacked b1 does no harm, but an occupied b1
    // blocks the rook. With the king already on g1, an attack on f1 concerns the rook alone.
    const Case cases[] = {
        {"standard king side", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "h1", true},
        {"through an attacked square", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1", "h1", false},
        {"onto an attacked square", "4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", "e1", "h1", false},
        {"rook attacked only", "4k3/8/8/8/8/8/7r/4K2R w K - 0 1", "e1", "h1", true},
        {"in check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1", "h1", false},
        {"b1 attacked on the queen side", "4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", "e1", "a1", true},
        {"b1 occupied", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1", "a1", false},
        // Chess960: king on its target, only the rook's path and check count.
        {"king on g1, f1 attacked", "k4r2/8/8/8/8/8/8/6KR w H - 0 1", "g1", "h1", true},
        {"king on g1 in check", "k5r1/8/8/8/8/8/8/6KR w H - 0 1", "g1", "h1", false},
        {"king on g1, f1 occupied", "k7/8/8/8/8/8/8/5NKR w H - 0 1", "g1", "h1", false},
        {"king crosses the rook's square", "7k/8/8/8/8/8/8/1K1R4 w D - 0 1", "b1", "d1", true},
        {"rook crosses the king's square", "7k/8/8/8/8/8/8/RK6 w A - 0 1", "b1", "a1", true},
        {"black queen side", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8", "a8", true},
    };
    for (const Case& c : cases) {
        const AdapterBoard board = BoardOf(c.fen);
        // Castling is encoded as the king moving onto its own rook, for the standard positions
        // too, so e1 to h1 and not e1 to g1.
        const AdapterMove move =
            move_make(sq_from_text(c.king), sq_from_text(c.rook), PROMOTE_NONE);
        EXPECT_EQ(move_legal(move, board), c.allowed) << c.name;
    }
}

TEST(AdapterBoardAttacks, PieceReachesAndSquareAttacked) {
    const AdapterBoard board = BoardOf("4k3/8/8/3p4/8/1N3B2/8/R3K3 w - - 0 1");
    EXPECT_TRUE(piece_reaches(board, WHITE_ROOK, sq_from_text("a1"), sq_from_text("a8")));
    EXPECT_TRUE(piece_reaches(board, WHITE_ROOK, sq_from_text("a1"), sq_from_text("d1")));
    EXPECT_FALSE(
        piece_reaches(board, WHITE_ROOK, sq_from_text("a1"), sq_from_text("f1"))); // e1 between
    EXPECT_FALSE(piece_reaches(board, WHITE_ROOK, sq_from_text("a1"), sq_from_text("b2")));
    EXPECT_TRUE(piece_reaches(board, WHITE_BISHOP, sq_from_text("f3"), sq_from_text("d5")));
    EXPECT_FALSE(
        piece_reaches(board, WHITE_BISHOP, sq_from_text("f3"), sq_from_text("c6"))); // d5 between
    EXPECT_TRUE(piece_reaches(board, WHITE_KNIGHT, sq_from_text("b3"), sq_from_text("d4")));
    EXPECT_FALSE(piece_reaches(board, WHITE_KNIGHT, sq_from_text("b3"), sq_from_text("b5")));
    // The pawn attacks e4 although it is empty: reaching means attacking, not having something to
    // take. A black pawn on d5 covers c4 and e4 only, so neither the step to d4 nor e6 behind it
    // counts.
    EXPECT_TRUE(piece_reaches(board, BLACK_PAWN, sq_from_text("d5"), sq_from_text("e4")));
    EXPECT_FALSE(piece_reaches(board, BLACK_PAWN, sq_from_text("d5"), sq_from_text("d4")));
    EXPECT_FALSE(piece_reaches(board, BLACK_PAWN, sq_from_text("d5"), sq_from_text("e6")));
    EXPECT_TRUE(square_attacked(board, sq_from_text("c4"), BLACK));
    EXPECT_FALSE(square_attacked(board, sq_from_text("d4"), BLACK));
    // White's bishop covers d5 from f3 through the empty e4.
    EXPECT_TRUE(square_attacked(board, sq_from_text("d5"), WHITE));
    EXPECT_FALSE(king_attacked(board, WHITE));
    EXPECT_FALSE(king_attacked(board, BLACK));
    EXPECT_TRUE(king_attacked(BoardOf("4k3/8/8/8/8/8/8/R3K2r w - - 0 1"), WHITE));
}

TEST(AdapterBoardAttacks, PinLines) {
    struct Case {
        const char* name;
        const char* fen;
        const char* from;
        const char* to;
        // True only if the piece is pinned and the move takes it off the line. The bishop on d2,
        // pinned from a5 to the king on e1, may go to c3 or take on a5, both on that line, while
        // e3 would expose the king. An unpinned piece gives false wherever it goes.
        bool leaves;
    };
    const Case cases[] = {
        {"bishop along its diagonal pin", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2", "c3", false},
        {"bishop takes its pinner", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2", "a5", false},
        {"bishop off the pin line", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2", "e3", true},
        {"knight pinned on the file", "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", "c3", true},
        {"rook along its file pin", "4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2", "e5", false},
        {"rook on a file pinned by a bishop", "4k3/8/8/b7/8/8/3R4/4K3 w - - 0 1", "d2", "d5", true},
        {"not pinned: a bishop on a file", "4b1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2", "c3", false},
        {"not pinned: own piece behind", "4r1k1/8/8/8/4P3/8/4N3/4K3 w - - 0 1", "e2", "c3", false},
        {"not pinned: a piece between king and it", "4r1k1/8/8/8/8/4N3/4P3/4K3 w - - 0 1", "e3",
         "c4", false},
        {"black knight pinned on a diagonal", "4k3/5n2/8/7B/8/8/8/4K3 b - - 0 1", "f7", "e5", true},
    };
    for (const Case& c : cases) {
        const AdapterBoard board = BoardOf(c.fen);
        // The mover's colour tells whose king the line is drawn to; the last case needs Black's.
        const int colour = piece_colour(board.square[sq_from_text(c.from)]);
        EXPECT_EQ(leaves_pin_line(board, sq_from_text(c.from), sq_from_text(c.to), colour),
                  c.leaves)
            << c.name;
    }
}

TEST(AdapterBoardMoves, EncodingAndList) {
    const AdapterMove move = move_make(sq_from_text("e7"), sq_from_text("e8"), PROMOTE_QUEEN);
    // The target is in the lowest six bits, the origin in the next six and the promotion from bit
    // 12 up, with squares as 0 to 63: e8 is 60 and e7 is 52, so the move is 60 + 3328 + 16384 =
    // 19772.
    EXPECT_EQ(move, (60) | (52 << 6) | (4 << 12));
    EXPECT_EQ(move_from(move), sq_from_text("e7"));
    EXPECT_EQ(move_to(move), sq_from_text("e8"));
    EXPECT_EQ(move_promotion(move), PROMOTE_QUEEN);
    // Square 0 is not on the board, so no move can be built from it.
    EXPECT_EQ(move_make(0, sq_from_text("e8"), PROMOTE_NONE), NO_MOVE);
    AdapterMoveList list;
    list_clear(list);
    for (int i = 0; i < MOVE_LIST_SIZE; ++i)
        EXPECT_TRUE(list_add(list, static_cast<AdapterMove>(i + 1)));
    // A full list refuses the move and keeps its count, instead of writing past its end.
    EXPECT_FALSE(list_add(list, 999));
    EXPECT_EQ(list.count, MOVE_LIST_SIZE);
    // The values added run from 1 to MOVE_LIST_SIZE, so finding 256 also needs room for at least
    // 256 moves.
    EXPECT_TRUE(list_contains(list, 256));
    EXPECT_FALSE(list_contains(list, 999));
}

TEST(AdapterBoardMoves, GeneratorTestsOnTerminalPositions) {
    const AdapterBoard mated = BoardOf("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_TRUE(side_mated(mated));
    EXPECT_FALSE(any_legal_move(mated));
    EXPECT_EQ(legal_move_count(mated), 0);
    // The queen on f7 covers g8, g7 and h7 but not h8 itself. With no legal move in either
    // position, only the check tells mate from stalemate.
    const AdapterBoard stalemate = BoardOf("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(side_mated(stalemate));
    EXPECT_FALSE(any_legal_move(stalemate));
    // The mated position one move earlier: a1a8 must be seen as check and mate, whereas from a7
    // the rook does not attack g8.
    const AdapterBoard before = BoardOf("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_TRUE(gives_mate(Can(before, "a1a8"), before));
    EXPECT_TRUE(gives_check(Can(before, "a1a8"), before));
    EXPECT_FALSE(gives_check(Can(before, "a1a7"), before));
    // Sixteen pawn moves, one or two steps for each of eight pawns, and four knight moves.
    EXPECT_EQ(legal_move_count(BoardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")),
              20);
}

} // namespace

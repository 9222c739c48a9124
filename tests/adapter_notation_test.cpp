// The adapter's move and position text: coordinate moves, SAN, lines and
// FEN, checked on tables of cases and on every move of two game collections.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

using namespace adapter;

// Also the exact text fen_of_board writes for this position, so it serves as expected output too.
constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets an adapter option for one test and restores "false" afterwards.
struct OptionScope {
    // The pointer is kept, not the text, so it must outlive the scope; the tests pass literals.
    // Because the destructor stores "false" whatever the value was before, an inner scope on the
    // same option would switch off an outer one.
    const char* name;
    OptionScope(const char* option, const char* value) : name(option) {
        option_store(option, value);
    }
    ~OptionScope() { option_store(name, "false"); }
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A refused FEN is
// therefore reported, but the caller goes on with the board as it is.
AdapterBoard BoardOf(const std::string& fen) {
    AdapterBoard board;
    EXPECT_TRUE(board_from_fen_checked(board, fen.c_str())) << fen;
    return board;
}

std::string Can(AdapterMove move, const AdapterBoard& board) {
    char text[8];
    if (!move_to_can(move, board, text, sizeof text)) return "<none>";
    return text;
}

// A long SAN such as "exd8=N+" has seven characters, so 16 bytes leave room to spare.
std::string San(AdapterMove move, const AdapterBoard& board) {
    char text[16];
    if (!move_to_san(move, board, text, sizeof text)) return "<none>";
    return text;
}

// The buffer must have at least the 92 bytes that fen_of_board asks for, whatever the length of
// the text.
std::string Fen(const AdapterBoard& board) {
    char text[128];
    if (!fen_of_board(board, text, sizeof text)) return "<none>";
    return text;
}

// Besides the 64 squares, the state that a FEN carries must agree, and the stored key as well. Two
// boards that look alike but differ in key are therefore not the same, which catches a key that
// was not kept up to date.
bool SameBoard(const AdapterBoard& a, const AdapterBoard& b) {
    for (int index = 0; index < 64; ++index)
        if (a.square[sq_from_64(index)] != b.square[sq_from_64(index)]) return false;
    return a.turn == b.turn && std::memcmp(a.castle, b.castle, sizeof a.castle) == 0 &&
           a.ep_square == b.ep_square && a.half_move_clock == b.half_move_clock &&
           a.full_move_count == b.full_move_count && a.key == b.key;
}

class AdapterNotation : public testing::Test {
  protected:
    // Runs once before the first test of the suite, not before each one. A test that changes an
    // option must therefore put it back, which is what OptionScope is for.
    static void SetUpTestSuite() { options_defaults(); }
};

TEST_F(AdapterNotation, CoordinateTextOfCastlingAndPromotion) {
    const AdapterBoard board = BoardOf("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // A castling move is held as the king moving onto its own rook, here e1 to h1. The text "e1g1"
    // is made only when the move is written.
    const AdapterMove short_castle =
        move_make(sq_from_text("e1"), sq_from_text("h1"), PROMOTE_NONE);
    const AdapterMove long_castle = move_make(sq_from_text("e1"), sq_from_text("a1"), PROMOTE_NONE);
    EXPECT_EQ(Can(short_castle, board), "e1g1");
    EXPECT_EQ(Can(long_castle, board), "e1c1");
    EXPECT_EQ(Can(move_make(sq_from_text("b7"), sq_from_text("a8"), PROMOTE_KNIGHT), board),
              "b7a8n");
    {
        // The same two moves now name the rook's square. The inner block ends the scope, so the
        // checks after it run with the option off again.
        OptionScope chess960("Chess960", "true");
        EXPECT_EQ(Can(short_castle, board), "e1h1");
        EXPECT_EQ(Can(long_castle, board), "e1a1");
    }
    // A castling move from a square other than e1 always names the rook.
    const AdapterBoard shuffled = BoardOf("4k3/8/8/8/8/8/8/1R4KR w HB - 0 1");
    EXPECT_EQ(Can(move_make(sq_from_text("g1"), sq_from_text("h1"), PROMOTE_NONE), shuffled),
              "g1h1");
    char text[8];
    // The size asked for is that of the longest move, five characters and the terminator, whatever
    // the move is: "e1g1" would fit into 5 bytes and is still refused.
    EXPECT_FALSE(move_to_can(short_castle, board, text, 5));
    EXPECT_TRUE(move_to_can(short_castle, board, text, 6));
    EXPECT_FALSE(move_to_can(NO_MOVE, board, text, sizeof text));
}

TEST_F(AdapterNotation, CoordinateTextRead) {
    // The result is compared as text, written with Chess960 on, so that a castling move shows
    // which rook it uses: "e1g1" comes back as "e1h1".
    struct Case {
        const char* name;
        const char* fen;
        const char* text;
        const char* expected; // move_to_can of the result with Chess960 on, or "" for no move
    };
    // The fifth character is read as the promotion piece in either case, so a blank or a "k" there
    // spoils the move, while what follows it is ignored. A missing letter is accepted even for a
    // pawn reaching the last rank: reading does not decide whether a move is legal. Castling does
    // need its right, so "e1g1" with only "Q" gives no move.
    const Case cases[] = {
        {"plain", START, "e2e4", "e2e4"},
        {"knight", START, "g1f3", "g1f3"},
        {"king two files is castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1h1"},
        {"king takes own rook is castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1h1"},
        {"queen side", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "e8a8"},
        {"no right gives no move", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", ""},
        {"Chess960 rook square", "4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1b1", "g1b1"},
        {"Chess960 king two files", "4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1c1", "g1b1"},
        {"promotion letter", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e7e8q"},
        {"upper-case promotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8N", "e7e8n"},
        {"characters after the fifth ignored", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8rxyz",
         "e7e8r"},
        {"no promotion letter", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8", "e7e8"},
        {"bad promotion letter", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8k", ""},
        {"trailing blank is not a move", START, "e2e4 ", ""},
        {"short", START, "e2e", ""},
        {"off the board", START, "e2e9", ""},
        {"upper-case file", START, "E2e4", ""},
        {"empty", START, "", ""},
    };
    // Covers the whole loop, since both can_to_move and the Can that writes the result back run
    // under it.
    OptionScope chess960("Chess960", "true");
    for (const Case& c : cases) {
        const AdapterBoard board = BoardOf(c.fen);
        const AdapterMove move = can_to_move(c.text, board);
        if (c.expected[0] == '\0') {
            EXPECT_EQ(move, NO_MOVE) << c.name;
        } else {
            EXPECT_EQ(Can(move, board), c.expected) << c.name;
        }
    }
    // A null text is handled like one that does not parse.
    EXPECT_EQ(can_to_move(nullptr, BoardOf(START)), NO_MOVE);
}

TEST_F(AdapterNotation, PromoteWorkAround) {
    const AdapterBoard board = BoardOf("8/4P1k1/8/8/8/8/4P3/4K3 w - - 0 1");
    // The text is read, but a pawn cannot stay a pawn on the last rank, so the move without a
    // promotion piece is not legal.
    EXPECT_FALSE(move_legal(can_to_move("e7e8", board), board));
    OptionScope workaround("PromoteWorkAround", "true");
    // With the option on, the missing letter is filled in as a queen, which makes the move legal.
    // A letter that is given still wins, as the knight below shows.
    const AdapterMove move = can_to_move("e7e8", board);
    EXPECT_EQ(move_promotion(move), PROMOTE_QUEEN);
    EXPECT_TRUE(move_legal(move, board));
    EXPECT_EQ(move_promotion(can_to_move("e7e8n", board)), PROMOTE_KNIGHT);
    // Only a pawn reaching its last rank is promoted.
    EXPECT_EQ(move_promotion(can_to_move("e2e4", board)), PROMOTE_NONE);
}

TEST_F(AdapterNotation, SanRead) {
    struct Case {
        const char* name;
        const char* fen;
        const char* san;
        const char* expected; // coordinate text (Chess960 off), "" for no move
    };
    // White pawns on d4 and e4 face a pawn on e5, and the queen's diagonal from d1 to h5 is open.
    const char* open_game = "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 1";
    const char* knights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";
    // A text gives a move only if exactly one piece fits it. With knights on b1 and f1, "Nd2" fits
    // both and gives none, while "b1d2" names its square. Coordinate text is read as well, with or
    // without a hyphen. Unread text at the end, as in "Nf3x", spoils the move, but a check or mate
    // sign does not.
    const Case cases[] = {
        {"pawn push", START, "e4", "e2e4"},
        {"single push", START, "e3", "e2e3"},
        {"pawn capture", open_game, "dxe5", "d4e5"},
        {"pawn capture without x", open_game, "de5", "d4e5"},
        {"knight by file", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", "Nbd2", "b1d2"},
        {"knight by rank", "4k3/8/8/8/8/5N2/8/4K1N1 w - - 0 1", "N1e2", "g1e2"},
        {"ambiguous knights", knights, "Nd2", ""},
        {"ambiguous knights by coordinates", knights, "b1d2", "b1d2"},
        {"promotion with =", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q"},
        {"promotion without =", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e8Q", "e7e8q"},
        {"under-promotion capture", "3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "exd8=N+", "e7d8n"},
        {"promotion to a king", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e8=K", ""},
        {"castling with check sign", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "O-O+", "e1g1"},
        {"long castling", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "O-O-O", "e8c8"},
        {"castling without the right", "r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "O-O-O", ""},
        {"coordinate form", START, "e2e4", "e2e4"},
        {"coordinate promotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e7e8q"},
        {"coordinate with hyphen", START, "g1-f3", "g1f3"},
        {"mate sign", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8#", "a1a8"},
        {"queen move", open_game, "Qh5", "d1h5"},
        {"blocked push", "4k3/8/8/8/4p3/4P3/8/4K3 w - - 0 1", "e4", ""},
        {"no pawn behind", START, "e5", ""},
        {"bishop not reaching", START, "Bc4", ""},
        {"bad destination", START, "Nz3", ""},
        {"trailing text", START, "Nf3x", ""},
        {"only a check sign", START, "+", ""},
        {"empty", START, "", ""},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
    };
    for (const Case& c : cases) {
        const AdapterBoard board = BoardOf(c.fen);
        const AdapterMove move = san_to_move(c.san, board);
        if (c.expected[0] == '\0') {
            // On a failure the message shows the move that was found where none was expected.
            EXPECT_EQ(move, NO_MOVE) << c.name << ": " << Can(move, board);
        } else {
            EXPECT_EQ(Can(move, board), c.expected) << c.name;
        }
    }
    EXPECT_EQ(san_to_move(nullptr, BoardOf(START)), NO_MOVE);
    // A text far longer than any SAN move must be refused as a whole, not cut down to something
    // readable.
    EXPECT_EQ(san_to_move(std::string(200, 'N').c_str(), BoardOf(START)), NO_MOVE);
}

TEST_F(AdapterNotation, SanReadSkipsPinnedCandidates) {
    // Both knights reach d2, but the one on b3 is pinned on the b-file.
    const AdapterBoard board = BoardOf("1r2k3/8/8/8/8/1N6/8/1K3N2 w - - 0 1");
    EXPECT_EQ(Can(san_to_move("Nd2", board), board), "f1d2");
    // With the rook on c8 instead of b8 the knight on b3 is free. Both knights can then go to d2,
    // and the same text is ambiguous.
    const AdapterBoard unpinned = BoardOf("2r1k3/8/8/8/8/1N6/8/1K3N2 w - - 0 1");
    EXPECT_EQ(san_to_move("Nd2", unpinned), NO_MOVE);
}

TEST_F(AdapterNotation, SanWrite) {
    struct Case {
        const char* name;
        const char* fen;
        const char* move; // coordinate text
        const char* san;
    };
    // A piece is told from its twins by as little as will do: the file if that is enough, as in
    // "Nbd2", the rank if the twins share a file, as in "N1f3". The queen on a3 shares its rank
    // with c3 and its file with a1, so it needs the full square. A twin that is pinned does not
    // count. In "O-O+" it is the rook arriving on f1 that gives check.
    const Case cases[] = {
        {"pawn push", START, "e2e4", "e4"},
        {"knight", START, "g1f3", "Nf3"},
        {"knights on one rank", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2"},
        {"knights on one file", "4k3/8/8/6N1/8/8/8/4K1N1 w - - 0 1", "g1f3", "N1f3"},
        {"three queens need the square", "4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", "a3b2", "Qa3b2"},
        {"pinned twin needs nothing", "1r2k3/8/8/8/8/1N6/8/1K3N2 w - - 0 1", "f1d2", "Nd2"},
        {"capture", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", "Qxd5"},
        {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"promotion", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q"},
        {"under-promotion", "8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7e8r", "e8=R"},
        {"capture promotion with check", "3r4/4Pk2/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N+"},
        {"check", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
        {"mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
        {"castling", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"long castling", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {"Chess960 castling", "4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1b1", "O-O-O"},
    };
    for (const Case& c : cases) {
        // Castling from off the home files is Chess960's.
        const OptionScope mode("Chess960",
                               std::strncmp(c.name, "Chess960", 8) == 0 ? "true" : "false");
        const AdapterBoard board = BoardOf(c.fen);
        const AdapterMove move = can_to_move(c.move, board);
        // ASSERT, because the checks that follow only make sense for a legal move.
        ASSERT_TRUE(move_legal(move, board)) << c.name;
        EXPECT_EQ(San(move, board), c.san) << c.name;
        // The written form must lead back to the very same move, under the same Chess960 setting.
        EXPECT_EQ(san_to_move(c.san, board), move) << c.name;
    }
    const AdapterBoard board = BoardOf("4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1");
    const AdapterMove move = can_to_move("a3b2", board);
    char text[8];
    // "Qa3b2" needs only 6 bytes with its terminator, yet 7 are refused: the size must cover the
    // longest form, such as "exd8=N+" with seven characters and the end.
    EXPECT_FALSE(move_to_san(move, board, text, 7));
    EXPECT_TRUE(move_to_san(move, board, text, 8));
    EXPECT_FALSE(move_to_san(NO_MOVE, board, text, sizeof text));
}

TEST_F(AdapterNotation, Lines) {
    const AdapterBoard board = BoardOf(START);
    AdapterMove line[8];
    // Two blanks between words count as one. The capacity is 8, and the four moves are followed by
    // NO_MOVE in line[4].
    EXPECT_TRUE(text_to_line(line, board, "e2e4 e7e5  g1f3 b8c6", 8));
    EXPECT_EQ(line[4], NO_MOVE);
    char text[1024];
    EXPECT_TRUE(line_to_text(line, board, text, sizeof text));
    EXPECT_STREQ(text, "e4 e5 Nf3 Nc6");
    // A word that does not parse or is not legal ends the line silently.
    EXPECT_TRUE(text_to_line(line, board, "e2e4 e7e5 e1e2 g1f3 xx", 8));
    EXPECT_TRUE(line_to_text(line, board, text, sizeof text));
    EXPECT_STREQ(text, "e4 e5 Ke2");
    // The second e2e4 finds the square e2 empty and ends the line after one move.
    EXPECT_TRUE(text_to_line(line, board, "e2e4 e2e4 g1f3", 8));
    EXPECT_EQ(line[1], NO_MOVE);
    // Castling is read but not legal here, with the bishop still on f1 and the knight on g1.
    EXPECT_TRUE(text_to_line(line, board, "e2e4 e7e5 e1g1", 8));
    EXPECT_EQ(line[2], NO_MOVE);
    // Capacity counts the terminator.
    EXPECT_FALSE(text_to_line(line, board, "e2e4 e7e5 g1f3 b8c6", 4));
    EXPECT_EQ(line[3], NO_MOVE);
    EXPECT_TRUE(line_to_text(line, board, text, sizeof text));
    EXPECT_STREQ(text, "e4 e5 Nf3");
    // A text without words is a valid line of no moves.
    EXPECT_TRUE(text_to_line(line, board, "", 8));
    EXPECT_EQ(line[0], NO_MOVE);
    // An illegal move in a line ends the text there.
    const AdapterMove bad[] = {can_to_move("e2e4", board), can_to_move("e2e4", board), NO_MOVE};
    EXPECT_TRUE(line_to_text(bad, board, text, sizeof text));
    EXPECT_STREQ(text, "e4");
    // The line is empty at this point, so it would need hardly any room: the refusal depends on
    // the size alone, which must be at least 1024 bytes.
    EXPECT_FALSE(line_to_text(line, board, text, 1023));
}

TEST_F(AdapterNotation, LongLineStopsAtTheBuffer) {
    // Knights out and back for hundreds of moves: the text outgrows 1024 bytes.
    AdapterBoard board = BoardOf(START);
    std::vector<AdapterMove> line;
    // Four half-moves that bring both knights home, so the cycle can be repeated and each move
    // stays legal.
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    AdapterBoard walk;
    board_assign(walk, board);
    // Each move takes four bytes of text with its blank, so 400 of them need about 1600, well over
    // the 1024 offered.
    for (int i = 0; i < 400; ++i) {
        // can_to_move needs the position before the move, so walk is played forward while board
        // stays at the start for line_to_text.
        const AdapterMove move = can_to_move(cycle[i % 4], walk);
        line.push_back(move);
        play_move(walk, move);
    }
    line.push_back(NO_MOVE);
    // The 16 bytes after the first 1024 keep their X unless something is written beyond the size
    // that was passed.
    std::vector<char> text(1024 + 16, 'X');
    EXPECT_FALSE(line_to_text(line.data(), board, text.data(), 1024));
    // The text that did fit must still end with a terminator inside the buffer, and it must begin
    // with the line's first moves.
    EXPECT_LT(std::strlen(text.data()), 1024u);
    EXPECT_EQ(text[1024], 'X'); // nothing written past the buffer
    EXPECT_EQ(std::string(text.data()).substr(0, 15), "Nf3 Nf6 Ng1 Ng8");
}

TEST_F(AdapterNotation, FenRoundTrip) {
    struct Case {
        const char* name;
        const char* fen;
        const char* written;
    };
    // What is written is a cleaned form of what was read. Missing counters become "0 1" and move
    // number 0 becomes 1. An en passant square stays only if it is on the right rank and a pawn
    // stands ready to take; a castling right stays only with its king and rook in place. The file
    // letters "HAha" come back as "KQkq" because Chess960 is off.
    const Case cases[] = {
        {"start", START, START},
        {"counters missing", "4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"counters kept", "4k3/8/8/8/8/8/8/4K3 w - - 37 112", "4k3/8/8/8/8/8/8/4K3 w - - 37 112"},
        {"move number 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"ep with a taker", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
         "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2"},
        {"ep without a taker dropped",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"ep square with no pawn beside it dropped", "4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1",
         "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1"},
        {"ep on the wrong rank dropped", "4k3/8/8/8/3pP3/8/8/4K3 w - d3 0 1",
         "4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1"},
        {"partial rights", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1",
         "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
        {"file letters read", "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
        {"right without its rook dropped", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",
         "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"right of a king off its rank dropped", "r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1",
         "r3k2r/8/8/8/8/8/4K3/R6R w kq - 0 1"},
    };
    for (const Case& c : cases) {
        AdapterBoard board;
        ASSERT_TRUE(board_from_fen_checked(board, c.fen)) << c.name;
        EXPECT_EQ(Fen(board), c.written) << c.name;
        AdapterBoard again;
        // This reader ends the program on a bad FEN, so text that fen_of_board got wrong would
        // stop the run here.
        board_from_fen(again, Fen(board).c_str());
        // Comparing the boards and not just the texts also covers the key, which no FEN shows.
        EXPECT_TRUE(SameBoard(board, again)) << c.name;
    }
    char small[92];
    const AdapterBoard board = BoardOf(START);
    // The starting position takes 57 bytes with its terminator, so 91 would be plenty for it. The
    // size asked for is a fixed 92 and does not depend on the position.
    EXPECT_FALSE(fen_of_board(board, small, 91));
    EXPECT_TRUE(fen_of_board(board, small, 92));
}

TEST_F(AdapterNotation, FenCastlingRooks) {
    struct Case {
        const char* name;
        const char* fen;
        const char* rooks; // castling field written with Chess960 on
    };
    // "K" and "Q" stand for the outermost rook on that side of the king: with rooks on f1 and g1,
    // "K" means the one on g1. A file letter names its rook directly and is dropped if no rook
    // stands there. A king on h1 has no square to its right, so of "KQ" only the rook on a1 is
    // left.
    const Case cases[] = {
        {"corners", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "HAha"},
        {"KQkq with rooks off the corners", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", "GBgb"},
        {"outermost of two king-side rooks", "4k3/8/8/8/8/8/8/4KRR1 w K - 0 1", "G"},
        {"corner rook preferred", "4k3/8/8/8/8/8/8/4KR1R w K - 0 1", "H"},
        {"file letters", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "HBhb"},
        {"file letter of a missing rook", "4k3/8/8/8/8/8/8/R3K3 w B - 0 1", "-"},
        {"king on h1 has no king side", "4k3/8/8/8/8/8/8/R6K w KQ - 0 1", "A"},
    };
    // With the option on, rights are written as file letters, which shows which rook was chosen;
    // "KQkq" would hide it.
    OptionScope chess960("Chess960", "true");
    for (const Case& c : cases) {
        const std::string fen = Fen(BoardOf(c.fen));
        std::istringstream fields(fen);
        std::string placement, side, rights;
        // The castling rights are the third field of a FEN, after the placement and the side to
        // move.
        fields >> placement >> side >> rights;
        EXPECT_EQ(rights, c.rooks) << c.name;
    }
}

TEST_F(AdapterNotation, FenRefused) {
    struct Case {
        const char* name;
        const char* fen;
        int pos; // offending character, -1 when the text reads but the position is refused
    };
    // Positions count from 0: in the bad piece letter row the first rank and its slash take 0 to
    // 8, four pawns 9 to 12, and the "x" stands at 13. Where text is missing, the position is that
    // of the end, as 43 for a placement alone. With seventeen white men the king at 31 is the one
    // too many. In the last row the rook on h1 checks the white king although Black is to move.
    const Case cases[] = {
        {"empty", "", 0},
        {"bad piece letter", "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 13},
        {"rank too long", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 18},
        {"rank too long by a piece", "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         8},
        {"rank too short", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 16},
        {"too few ranks", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 41},
        {"too many ranks", "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 36},
        {"placement only", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 43},
        {"bad side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", 44},
        {"two blanks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1", 44},
        {"no castling field", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 45},
        {"bad castling letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", 49},
        {"castling digit", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K1 - 0 1", 47},
        {"no ep field", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", 51},
        {"bad ep square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", 51},
        {"ep field too long", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3x 0 1", 53},
        {"seventeen white men", "4k3/8/8/8/8/PPPPPPPP/PPPPPPPP/4K3 w - - 0 1", 31},
        {"no white king", "4k3/8/8/8/8/8/8/8 w - - 0 1", -1},
        {"two black kings", "4k2k/8/8/8/8/8/8/4K3 w - - 0 1", -1},
        {"nine white pawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", -1},
        {"nine black pawns", "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1", -1},
        {"pawn on the eighth rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", -1},
        {"pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1", -1},
        {"side not to move in check", "4k3/8/8/8/8/8/8/4K2r b - - 0 1", -1},
    };
    for (const Case& c : cases) {
        // The board starts out with a known position, so that a refused FEN which had already
        // changed it would show in the key.
        AdapterBoard board = BoardOf(START);
        const std::uint64_t key = board.key;
        EXPECT_FALSE(board_from_fen_checked(board, c.fen)) << c.name;
        EXPECT_EQ(board.key, key) << c.name << ": board changed";
        // The fatal reader ends the program (status 1 before the engine was
        // started) naming the offending character.
        if (c.pos >= 0) {
            // The message is used as a regular expression, hence the escaped parentheses.
            const std::string message =
                "board_from_fen\\(\\): bad FEN \\(pos=" + std::to_string(c.pos) + "\\)";
            // The call runs in a child process, so the exit it expects does not end the test
            // program.
            EXPECT_EXIT(board_from_fen(board, c.fen), testing::ExitedWithCode(1), message)
                << c.name;
        }
    }
    AdapterBoard board;
    EXPECT_FALSE(board_from_fen_checked(board, nullptr));
}

// --- every move of two game collections -----------------------------------

struct PgnGame {
    // Used only to say in a failure message which game it was.
    std::string name;
    std::vector<std::string> moves;
};

// Move tokens of each game: tag lines skipped, move numbers and results
// dropped. The collections carry no comments or variations.
std::vector<PgnGame> ReadGames(const std::string& file) {
    // A file that cannot be opened is reported here and gives an empty list, which the test then
    // stops on through its minimum number of games.
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/games/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<PgnGame> games;
    // Tells a tag line that opens a new game from one that belongs to the same header: it is set
    // by the first word of move text and cleared by the next tag line.
    bool in_moves = false;
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a Windows line end in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Only the first tag of a header opens a game, either at the start of the file or
            // after move text. The game number in the name counts from 1.
            if (in_moves || games.empty())
                games.push_back({file + " game " + std::to_string(games.size() + 1), {}});
            in_moves = false;
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Set before results are sorted out, so a game that has a result but no moves is also
            // closed by the next tag line.
            in_moves = true;
            if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") continue;
            // Cuts off what stands up to the last dot: "1.e4" becomes "e4", while "12." becomes
            // empty and is dropped below.
            const std::size_t dot = word.find_last_of('.');
            if (dot != std::string::npos) word = word.substr(dot + 1);
            // Move text must come after at least one tag line, since back() needs a game to exist.
            if (!word.empty()) games.back().moves.push_back(word);
        }
    }
    return games;
}

// The parameter is the name of a collection file. The suite needs its own options_defaults,
// because the one in AdapterNotation runs for that suite only.
class AdapterNotationGames : public testing::TestWithParam<const char*> {
  protected:
    static void SetUpTestSuite() { options_defaults(); }
};

TEST_P(AdapterNotationGames, EveryMoveReadsWritesAndKeys) {
    const std::vector<PgnGame> games = ReadGames(GetParam());
    // Keeps the test from passing on a file that is missing or cut short, where the loop would
    // have little or nothing to check.
    ASSERT_GT(games.size(), 500u);
#ifdef QUARN_SANITIZED
    // Takes the games numbered 1, 9, 17 and so on. The names are given while reading, so a failure
    // names the same game with either step.
    const std::size_t step = 8;
#else
    const std::size_t step = 1;
#endif
    std::size_t moves_checked = 0;
    for (std::size_t g = 0; g < games.size(); g += step) {
        const PgnGame& game = games[g];
        AdapterBoard board = BoardOf(START);
        for (std::size_t i = 0; i < game.moves.size(); ++i) {
            const std::string& token = game.moves[i];
            const std::string where = game.name + " move " + std::to_string(i + 1) + " " + token;
            const AdapterMove move = san_to_move(token.c_str(), board);
            // ASSERT here and for the legality, because one wrong move would leave the rest of the
            // game without a meaningful position.
            ASSERT_NE(move, NO_MOVE) << where;
            ASSERT_TRUE(move_legal(move, board)) << where;
            // The collections are written in standard SAN, so writing gives the
            // very token back, and reading that again the same move.
            const std::string san = San(move, board);
            EXPECT_EQ(san, token) << where;
            EXPECT_EQ(san_to_move(san.c_str(), board), move) << where;
            // The coordinate form must lead back to the same move too, castling and promotion
            // included.
            EXPECT_EQ(can_to_move(Can(move, board).c_str(), board), move) << where;
            play_move(board, move);
            // The key that play_move leaves in the board must equal what position_key gives for
            // the position reached. A difference is caught at the first move that causes it.
            ASSERT_EQ(board.key, position_key(board)) << where;
            AdapterBoard again;
            // The position after each move also goes out as FEN and back in, which checks the
            // counters, castling rights and en passant square that come from real play.
            ASSERT_TRUE(board_from_fen_checked(again, Fen(board).c_str())) << where;
            ASSERT_TRUE(SameBoard(board, again)) << where << "\n" << Fen(board);
            ++moves_checked;
        }
    }
    // Makes sure that the loop did real work, also with the longer step.
    EXPECT_GT(moves_checked, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Collections, AdapterNotationGames,
                         testing::Values("historical-masters-1749-1941.pgn",
                                         "selfplay-stockfish15.pgn"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             // The name follows from the place in the list above, so the order of
                             // the files matters. A third file would also be called "SelfPlay",
                             // and the names within a suite must be unique.
                             return param_info.index == 0 ? std::string("Historical")
                                                          : std::string("SelfPlay");
                         });

} // namespace

// The engine's board core: FEN reading and writing, move and square texts,
// position keys against the opening-book format, incremental make/unmake
// against recomputation, generator consistency, and the draw rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/book_keys.h"
#include "engine/evaluation.h"
#include "engine/make_move.h"
#include "engine/movegen.h"

using namespace engine;

namespace {

// Builds the engine's global tables once per process. gtest runs SetUpTestSuite again for each
// suite that derives from the fixture below, and the static flag makes those later calls return at
// once.
void init_engine_tables() {
    static bool done = false;
    if (done) return;
    done = true;
    init_square_tables();
    init_piece_tables();
    init_distance_table();
    init_attack_tables();
    init_castle_key_combos();
    // real piece-square values, so that the incremental sums are really tested
    init_psq_tables(100, 100, 100);
}

// The parameterised suites further down derive from this class as well, so their cases also find
// the tables built before the first board_from_fen.
class EngineBoardTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_engine_tables(); }
};

// Reads a data file and drops its blank lines. A file that cannot be opened gives an empty vector,
// because the first getline fails; the two key tests guard against that by asserting the number of
// lines.
std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Keeps the FEN of each perft line and cuts the depth counts that follow the first " ;". A line
// without that mark is kept whole, since find then returns npos and substr takes everything.
std::vector<std::string> perft_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines("perft.epd"))
        fens.push_back(line.substr(0, line.find(" ;")));
    return fens;
}

// Serves both as an expected value and as the text of a SCOPED_TRACE, so a failure deep in a
// random game prints the position it arose in.
std::string fen_of(const EngineBoard& board) {
    char text[128];
    EXPECT_TRUE(board_to_fen(board, text, sizeof text));
    return text;
}

// A standard board: a move's text takes only the castling notation from it.
const EngineBoard& standard_board() {
    // Static so that the reference handed back outlives the call. The board is emptied again each
    // time, and no men are needed on it just to write a move.
    static EngineBoard board;
    board_reset_empty(board);
    return board;
}

// Eight bytes are enough: the longest text is a promotion such as "e7e8q", five characters and the
// terminator.
std::string text_of(uint16_t move) {
    char text[8];
    move_to_text(move, standard_board(), text, sizeof text);
    return text;
}

// The legal move with this coordinate text; fails the test when there is none.
uint16_t legal_move(EngineBoard& board, const char* text) {
    // Searches the generated legal list instead of parsing the text, so the word returned carries
    // the kind bits that the generator set for castling, en passant or promotion. The failure is
    // added with ADD_FAILURE because gtest's fatal assertions can't be used in a function that
    // returns a value.
    MoveList list;
    gen_legal_move_list(list, board);
    for (int i = 0; i < list.count; ++i)
        if (text_of(list.moves[i]) == text) return list.moves[i];
    ADD_FAILURE() << "no legal move " << text << " in " << fen_of(board);
    return MOVE_NONE;
}

// Plays legal moves given as text, keeping the words and records when asked.
void play(EngineBoard& board, const std::vector<const char*>& moves,
          std::vector<UndoRecord>* undos = nullptr, std::vector<uint16_t>* words = nullptr) {
    // Each text is looked up in the position that the moves before it have reached, so the list
    // has to be a legal line in playing order. Records and words are appended, which lets several
    // calls build up one line; taking it back means walking both vectors from the end.
    for (const char* text : moves) {
        UndoRecord undo;
        const uint16_t move = legal_move(board, text);
        make_move(board, move, undo);
        // The record is copied only now because make_move is what fills it in.
        if (undos) undos->push_back(undo);
        if (words) words->push_back(move);
    }
}

// Keeps the generator's order, for comparisons in which the order matters.
std::vector<uint16_t> moves_of(const MoveList& list) {
    return {list.moves, list.moves + list.count};
}

// Forgets the order but keeps duplicates, so a generator that lists a move twice still differs
// from one that lists it once.
std::multiset<uint16_t> set_of(const MoveList& list) {
    return {list.moves, list.moves + list.count};
}

// Every derived field recomputed from the cells alone must equal the
// incrementally kept one.
void expect_consistent(const EngineBoard& board) {
    // One pass over the 64 squares tallies men, piece-square sums and pawn ranks from the cells
    // alone, and checks each man's list entry on the way. The totals are compared after the pass,
    // once the tallies are complete.
    int count_by_kind[16] = {};
    int men = 0;
    int psq_opening = 0, psq_endgame = 0;
    int pawn_ranks[2][16] = {};
    for (int index = 0; index < 64; ++index) {
        // Two numberings meet here: cells and list_index use the board with its border, sixteen to
        // a rank, while psq_table is indexed from 0 to 63.
        const int square = index64_to_square(index);
        const int code = board.cells[square];
        if (code == EMPTY) {
            // An empty cell must hold -1, so an index left behind by a man that moved away or was
            // taken is noticed.
            EXPECT_EQ(board.list_index[square], -1);
            continue;
        }
        const int kind = kind_of_code[code];
        // Fatal, because a negative kind would index the arrays below out of bounds.
        ASSERT_GE(kind, 0) << "no piece code on " << square;
        ++count_by_kind[kind];
        ++men;
        psq_opening += psq_table[kind][index].opening;
        psq_endgame += psq_table[kind][index].endgame;
        const int colour = (code & WHITE_BIT) ? WHITE : BLACK;
        // Pawns and pieces live in separate lists, and list_index gives the place in whichever of
        // the two the man belongs to. The range is asserted before the list is read, then the
        // entry must point back to the same square.
        const int position = board.list_index[square];
        if (code & PAWN_BITS) {
            ASSERT_TRUE(position >= 0 && position < board.pawn_count[colour]);
            EXPECT_EQ(board.pawn_list[colour][position], square);
            // Builds one bit set per file column, border columns included, hence the modulo 16.
            // The rank is taken relative to the pawn's colour, and two pawns on one file leave two
            // bits.
            pawn_ranks[colour][square % 16] |= 1 << (relative_rank(square, colour) - 4);
        } else {
            ASSERT_TRUE(position >= 0 && position < board.piece_count[colour]);
            EXPECT_EQ(board.piece_list[colour][position], square);
        }
    }
    for (int colour = 0; colour < 2; ++colour) {
        // Both lists must hold a 0 right after their last man. Slot 0 of the piece list must be
        // the king, which other tests here rely on when they read piece_list[us][0] as the king's
        // square.
        EXPECT_EQ(board.piece_list[colour][board.piece_count[colour]], 0);
        EXPECT_EQ(board.pawn_list[colour][board.pawn_count[colour]], 0);
        EXPECT_TRUE(board.cells[board.piece_list[colour][0]] & KING_BIT);
        // Starts at 2 so that the first pair compared is slots 1 and 2, leaving the king out.
        // Codes may not rise along the list, but equal ones are fine: two rooks may stand in
        // either order.
        for (int i = 2; i < board.piece_count[colour]; ++i)
            EXPECT_GE(board.cells[board.piece_list[colour][i - 1]],
                      board.cells[board.piece_list[colour][i]])
                << "piece list out of order in " << fen_of(board);
        // Runs over 16 columns, not 8, so that the border columns are checked to have stayed zero.
        for (int file = 0; file < 16; ++file)
            EXPECT_EQ(board.pawn_ranks_by_file[colour][file], pawn_ranks[colour][file]);
    }
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_EQ(board.count_by_kind[kind], count_by_kind[kind]);
    // From here the running sums and the three keys are held against fresh values. A make or
    // unmake that forgets one piece-square term or one key entry shows up here even when the cells
    // themselves are right.
    EXPECT_EQ(board.men_total, men);
    EXPECT_EQ(board.psq_opening, psq_opening);
    EXPECT_EQ(board.psq_endgame, psq_endgame);
    EXPECT_EQ(board.hash_key, compute_hash_key(board));
    EXPECT_EQ(board.pawn_hash_key, compute_pawn_key(board));
    EXPECT_EQ(board.material_hash_key, compute_material_key(board));
    if (board.ep_target != NO_SQUARE) {
        // only recorded when a capture there is possible
        const int pushed = board.ep_target - pawn_step(board.side_to_move);
        // The pushed pawn stands one step behind the target as seen by the side to move. With
        // White to move and the target on f6 it is on f5, so a white pawn must stand on e5 or g5.
        // On the a- and h-files one of the two neighbours is a border cell, which matches no pawn
        // code.
        const int own_pawn = pawn_code(board.side_to_move);
        EXPECT_TRUE(board.cells[pushed - 1] == own_pawn || board.cells[pushed + 1] == own_pawn);
    }
}

// Equality of everything a later computation can read.
void expect_same_board(const EngineBoard& a, const EngineBoard& b) {
    // The cells and their list indexes are compared whole, border included, as a fixed-size block.
    // The man lists below are treated differently.
    EXPECT_EQ(0, std::memcmp(a.cells, b.cells, sizeof a.cells));
    EXPECT_EQ(0, std::memcmp(a.list_index, b.list_index, sizeof a.list_index));
    for (int colour = 0; colour < 2; ++colour) {
        // The counts are asserted first because they bound the loops. Each loop runs up to and
        // including the count, so the closing 0 is compared too, while leftovers beyond it may
        // differ without harm.
        ASSERT_EQ(a.piece_count[colour], b.piece_count[colour]);
        ASSERT_EQ(a.pawn_count[colour], b.pawn_count[colour]);
        for (int i = 0; i <= a.piece_count[colour]; ++i)
            EXPECT_EQ(a.piece_list[colour][i], b.piece_list[colour][i]);
        for (int i = 0; i <= a.pawn_count[colour]; ++i)
            EXPECT_EQ(a.pawn_list[colour][i], b.pawn_list[colour][i]);
    }
    EXPECT_EQ(a.men_total, b.men_total);
    EXPECT_EQ(0, std::memcmp(a.count_by_kind, b.count_by_kind, sizeof a.count_by_kind));
    EXPECT_EQ(0,
              std::memcmp(a.pawn_ranks_by_file, b.pawn_ranks_by_file, sizeof a.pawn_ranks_by_file));
    EXPECT_EQ(a.side_to_move, b.side_to_move);
    EXPECT_EQ(a.castling, b.castling);
    EXPECT_EQ(a.ep_target, b.ep_target);
    EXPECT_EQ(a.halfmove_clock, b.halfmove_clock);
    EXPECT_EQ(a.last_capture_square, b.last_capture_square);
    EXPECT_EQ(a.psq_opening, b.psq_opening);
    EXPECT_EQ(a.psq_endgame, b.psq_endgame);
    EXPECT_EQ(a.hash_key, b.hash_key);
    EXPECT_EQ(a.pawn_hash_key, b.pawn_hash_key);
    EXPECT_EQ(a.material_hash_key, b.material_hash_key);
    // Only the live part of the history is compared; keys beyond history_size are leftovers. The
    // sizes must agree first, or the loop would read past the live part of one of the two.
    ASSERT_EQ(a.history_size, b.history_size);
    for (int i = 0; i < a.history_size; ++i)
        EXPECT_EQ(a.key_history[i], b.key_history[i]);
}

#ifdef QUARN_SANITIZED
// A sanitized build runs each ply far more slowly, so it gets shorter and fewer games. WALK_PLIES
// also sizes the array of saved boards in the unmake test.
constexpr int WALK_PLIES = 80;
constexpr int WALKS_PER_POSITION = 4;
#else
constexpr int WALK_PLIES = 160;
constexpr int WALKS_PER_POSITION = 20;
#endif

// Random games from every perft position; calls visit on every position reached.
template <typename Visit> void for_each_walk_position(Visit visit) {
    // The fixed seed makes every run play the same games, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (const std::string& fen : perft_fens()) {
        for (int walk = 0; walk < WALKS_PER_POSITION; ++walk) {
            static EngineBoard board;
            // The one static board is set up afresh for each walk. A visitor gets it by non-const
            // reference and may make moves on it, but must take them back before it returns,
            // because the walk generates its next move from the same board.
            board_from_fen(board, fen.c_str());
            for (int ply = 0; ply < WALK_PLIES; ++ply) {
                SCOPED_TRACE(fen_of(board));
                visit(board);
                // A fatal assertion only leaves the visitor it stands in. Without this test the
                // walk would go on and report the same trouble at every later ply.
                if (::testing::Test::HasFatalFailure()) return;
                MoveList list;
                gen_legal_move_list(list, board);
                // Mate or stalemate ends a walk early; it also keeps the modulo below from
                // dividing by zero.
                if (list.count == 0) break;
                UndoRecord undo;
                // Walks only go forward, so the undo record is dropped.
                make_move(board, list.moves[random() % list.count], undo);
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------- keys

TEST_F(EngineBoardTest, KeyTableEqualsTheBookFormatTableValueForValue) {
    // The file holds one hexadecimal key per line in table order. The size is asserted first so
    // that lines[i] exists for every entry compared.
    const std::vector<std::string> lines = read_lines("book-keys.txt");
    ASSERT_EQ(lines.size(), static_cast<size_t>(ZOBRIST_KEY_COUNT));
    for (int i = 0; i < ZOBRIST_KEY_COUNT; ++i)
        EXPECT_EQ(ZobristKeys[i], std::stoull(lines[i], nullptr, 16)) << "entry " << i;
    EXPECT_EQ(castle_key_combo[0], 0u);
    EXPECT_EQ(castle_key_combo[15],
              ZobristKeys[768] ^ ZobristKeys[769] ^ ZobristKeys[770] ^ ZobristKeys[771]);
    // The index is the set of castling rights, and bit n belongs to entry 768 + n. Here 5 is
    // binary 0101, bits 0 and 2, which gives entries 768 and 770.
    EXPECT_EQ(castle_key_combo[5], ZobristKeys[768] ^ ZobristKeys[770]);
}

// Each line is a FEN, then " ; " and the key in hexadecimal. The minimum count makes a missing or
// cut-off file fail instead of passing with nothing checked.
TEST_F(EngineBoardTest, EveryBookKeyVectorGivesExactlyItsKey) {
    const std::vector<std::string> lines = read_lines("book-keys-vectors.txt");
    ASSERT_GE(lines.size(), 38u);
    static EngineBoard board;
    for (const std::string& line : lines) {
        // Searches from the end so that only the last separator splits the line; the 3 added below
        // skips its three characters.
        const size_t split = line.rfind(" ; ");
        ASSERT_NE(split, std::string::npos) << line;
        const std::string fen = line.substr(0, split);
        const uint64_t expected = std::stoull(line.substr(split + 3), nullptr, 16);
        board_from_fen(board, fen.c_str());
        EXPECT_EQ(board.hash_key, expected) << fen;
    }
}

TEST_F(EngineBoardTest, KeysAfterFirstMovesFollowTheBookRule) {
    static EngineBoard board;
    board_from_fen(board, START_FEN);
    EXPECT_EQ(board.hash_key, 0x463B96181691FC9CULL);
    // The material key takes one entry per man, at kind * 16 plus a running number among men of
    // that kind. Eight white pawns (kind 0) use 0 to 7, the black pawns (kind 1) 16 to 23, the
    // black rooks (kind 7) 112 and 113, and the black king (kind 11) 176.
    uint64_t material = 0;
    for (int i : {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18,  19,  20,  21,  22,  23,
                  32, 33, 48, 49, 64, 65, 80, 81, 96, 97, 112, 113, 128, 144, 160, 176})
        material ^= ZobristKeys[i];
    EXPECT_EQ(board.material_hash_key, material);

    play(board, {"e2e4"});
    EXPECT_EQ(board.ep_target, NO_SQUARE) << "no black pawn can capture on e3";
    EXPECT_EQ(board.hash_key, 0x823C9B50FD114196ULL);
    play(board, {"d7d5", "e4e5", "f7f5"});
    // square_at counts file and rank from 0, so (5, 5) is f6. Unlike after e2e4, a capturer now
    // stands beside the pushed pawn, and the en passant file therefore enters the key.
    EXPECT_EQ(board.ep_target, square_at(5, 5)) << "e5 can take on f6";
    EXPECT_EQ(board.hash_key, 0x22A48B5A8E47FF78ULL);
    // This king step takes both of White's castling rights out of the key and, since Black did not
    // get captured on f6 at once, the en passant entry as well. The step e8f7 then removes Black's
    // two rights.
    play(board, {"e1e2"});
    EXPECT_EQ(board.hash_key, 0x652A607CA3F242C1ULL);
    play(board, {"e8f7"});
    EXPECT_EQ(board.hash_key, 0x00FDD303C946BDD9ULL);
}

TEST_F(EngineBoardTest, LosingCastlingRightsChangesTheKeyByExactlyThoseEntries) {
    static EngineBoard board;
    board_from_fen(board, "r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1");
    ASSERT_EQ(board.castling, 15);
    uint64_t before = board.hash_key;
    UndoRecord undo;
    uint16_t move = legal_move(board, "h1h5");
    make_move(board, move, undo);
    EXPECT_EQ(board.castling, 15 & ~CASTLE_WHITE_KING);
    // The rook leaves h1 and arrives on h5, so exactly two piece entries change.
    const uint64_t piece_change =
        ZobristKeys[zobrist_piece_index(KIND_WHITE_ROOK, square_to_index64(SQ_H1))] ^
        ZobristKeys[zobrist_piece_index(KIND_WHITE_ROOK, square_to_index64(square_at(7, 4)))];
    // XOR of the old and new keys leaves just the entries that differ: the two for the rook, 768
    // for White's king-side right, and 780, the side-to-move entry that every move toggles.
    EXPECT_EQ(board.hash_key ^ before, piece_change ^ ZobristKeys[768] ^ ZobristKeys[780]);
    // Taken back so that the next move starts from the same position and all four rights.
    unmake_move(board, move, undo);

    // the bishop takes the rook on a8: only Black's queen-side right goes
    move = legal_move(board, "g2a8");
    // The man that moves is a bishop, so the right has to fall because of the square arrived on
    // and not the one left.
    make_move(board, move, undo);
    EXPECT_EQ(board.castling, 15 & ~CASTLE_BLACK_QUEEN);
    EXPECT_EQ(board.hash_key, compute_hash_key(board));
    unmake_move(board, move, undo);
    EXPECT_EQ(board.hash_key, before);
}

// ---------------------------------------------------------------- FEN

struct FenCase {
    // Also becomes the last part of the gtest name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* fen;
    const char* written; // board_to_fen of the result
    // The expected clock, and the expected length of the key history as well.
    int halfmove_clock;
};

// gtest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FenCase& c, std::ostream* os) {
    *os << c.name;
}

class FenReadTest : public EngineBoardTest, public ::testing::WithParamInterface<FenCase> {};

TEST_P(FenReadTest, ReadsWhatTheTextSays) {
    const FenCase& c = GetParam();
    static EngineBoard board;
    board_from_fen(board, c.fen);
    // The text written back need not equal the text read: rights without king and rook in place
    // are dropped, so is an en passant square nobody can use, and the move number comes out as 1.
    // For example "b KQkq - 5 9" with the black king on f8 returns as "b KQ - 5 1".
    EXPECT_EQ(fen_of(board), c.written);
    EXPECT_EQ(board.halfmove_clock, c.halfmove_clock);
    // the history holds one zero key per ply of the clock
    EXPECT_EQ(board.history_size, c.halfmove_clock);
    // The keys of the plies before the FEN are unknown. The zeros hold their places, so a
    // look-back as long as the clock stays inside the history.
    for (int i = 0; i < board.history_size; ++i)
        EXPECT_EQ(board.key_history[i], 0u);
    expect_consistent(board);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FenReadTest,
    ::testing::Values(
        FenCase{"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        FenCase{"no_rook_on_h1_drops_K", "r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1",
                "r3k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1", 0},
        FenCase{"king_off_e8_drops_kq", "r4k1r/8/8/8/8/8/8/R3K2R b KQkq - 5 9",
                "r4k1r/8/8/8/8/8/8/R3K2R b KQ - 5 1", 5},
        FenCase{"subset_of_rights", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1",
                "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", 0},
        FenCase{"empty_castling_field", "4k3/8/8/8/8/8/8/4K3 w  - 0 1",
                "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        FenCase{"ep_without_capturer_dropped", "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1",
                "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", 0},
        FenCase{"ep_with_capturer_kept", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
                "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 0},
        FenCase{"ep_on_h_file", "4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1",
                "4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", 0},
        FenCase{"ep_square_occupied_dropped", "4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1",
                "4k3/8/4n3/3Pp3/8/8/8/4K3 w - - 0 1", 0},
        FenCase{"no_clock", "4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        // the full-move number is not read
        FenCase{"clock_37", "4k3/8/8/8/8/8/8/4K3 w - - 37 80", "4k3/8/8/8/8/8/8/4K3 w - - 37 1",
                37},
        FenCase{"clock_without_blank_ignored", "4k3/8/8/8/8/8/8/4K3 w - -x",
                "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        FenCase{"fifteen_queens", "2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1",
                "2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1", 0}),
    [](const ::testing::TestParamInfo<FenCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The clock text has twenty digits and is larger than a 64-bit integer can hold, so it must be
// limited while it is read. The limited value still has to count as a draw, and the history must
// keep room for the key of the next move, which is then played.
TEST_F(EngineBoardTest, HugeClockKeepsTheHistoryInBounds) {
    static EngineBoard board;
    board_from_fen(board, "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1");
    EXPECT_GT(board.halfmove_clock, 100);
    EXPECT_LT(board.history_size, KEY_HISTORY_SIZE);
    EXPECT_TRUE(is_draw_by_rule(board));
    UndoRecord undo;
    make_move(board, legal_move(board, "e1e2"), undo);
    EXPECT_TRUE(is_draw_by_rule(board));
}

TEST_F(EngineBoardTest, PieceListsAreKingFirstThenByType) {
    static EngineBoard board;
    board_from_fen(board, "4k3/8/8/8/8/8/8/NBRQKQRN w - - 0 1");
    // Queens come before rooks, then bishops, then knights, and men of one type keep the order of
    // their squares: d1 before f1, c1 before g1, a1 before h1. The ninth entry is the closing 0.
    const std::vector<int> expected = {SQ_E1, SQ_D1, SQ_F1, SQ_C1, SQ_G1, SQ_B1, SQ_A1, SQ_H1, 0};
    EXPECT_EQ(std::vector<int>(board.piece_list[WHITE], board.piece_list[WHITE] + 9), expected);
    EXPECT_EQ(board.piece_count[WHITE], 8);
    expect_consistent(board);
}

struct BadFenCase {
    const char* name;
    const char* fen;
    // A regular expression matched against what the process prints to stderr, which is why the
    // brackets are escaped.
    const char* message;
};

void PrintTo(const BadFenCase& c, std::ostream* os) {
    *os << c.name;
}

class FenRejectTest : public EngineBoardTest, public ::testing::WithParamInterface<BadFenCase> {};

// EXPECT_EXIT runs the call in a child process, so the exit ends only the child and the suite goes
// on. Text that cannot be parsed is reported with the offset where reading stopped: in
// "4k3/8/8/8/8/8/8/4K4" the last 4 is at offset 18 and would make nine files. A text that parses
// but describes an impossible position is refused later, by board_init_list.
TEST_P(FenRejectTest, EndsTheProcessWithItsMessage) {
    const BadFenCase& c = GetParam();
    static EngineBoard board;
    EXPECT_EXIT(board_from_fen(board, c.fen), ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FenRejectTest,
    ::testing::Values(
        BadFenCase{"ends_in_placement", "rnbqkbnr/pppppppp/8/8",
                   "board_from_fen\\(\\): bad FEN \\(pos=21\\)"},
        BadFenCase{"ends_inside_rank", "rnbqkbnr/ppp", "bad FEN \\(pos=12\\)"},
        BadFenCase{"empty_text", "", "bad FEN \\(pos=0\\)"},
        BadFenCase{"digits_past_h", "4k3/8/8/8/8/8/8/4K4 w - - 0 1", "bad FEN \\(pos=18\\)"},
        BadFenCase{"digit_nine", "9/8/8/8/8/8/8/4K3 w - - 0 1", "bad FEN \\(pos=0\\)"},
        BadFenCase{"unknown_letter", "4k3/8/8/8/8/8/8/4X3 w - - 0 1", "bad FEN \\(pos=17\\)"},
        BadFenCase{"nine_files", "4k3/8/8/8/8/8/8/4K3p w - - 0 1", "bad FEN \\(pos=19\\)"},
        BadFenCase{"bad_side", "4k3/8/8/8/8/8/8/4K3 x - - 0 1", "bad FEN \\(pos=20\\)"},
        BadFenCase{"no_blank_after_side", "4k3/8/8/8/8/8/8/4K3 w- - 0 1", "bad FEN \\(pos=21\\)"},
        BadFenCase{"castling_out_of_order", "r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1",
                   "bad FEN \\(pos=27\\)"},
        BadFenCase{"castling_unknown_letter", "r3k2r/8/8/8/8/8/8/R3K2R w KX - 0 1",
                   "bad FEN \\(pos=27\\)"},
        BadFenCase{"ep_rank_6_black_to_move", "4k3/8/8/4P3/8/8/8/4K3 b - e6 0 1",
                   "bad FEN \\(pos=27\\)"},
        BadFenCase{"ep_rank_3_white_to_move", "4k3/8/8/8/4p3/8/8/4K3 w - e3 0 1",
                   "bad FEN \\(pos=27\\)"},
        BadFenCase{"ep_bad_file", "4k3/8/8/8/8/8/8/4K3 w - z6 0 1", "bad FEN \\(pos=24\\)"},
        BadFenCase{"missing_ep_field", "4k3/8/8/8/8/8/8/4K3 w -", "bad FEN \\(pos=23\\)"},
        BadFenCase{"side_not_to_move_in_check", "4k3/8/8/8/B7/8/8/4K3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"black_in_check_white_to_move", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"two_white_kings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"no_black_king", "8/8/8/8/8/8/8/4K3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"pawn_on_rank_8", "3Pk3/8/8/8/8/8/8/4K3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"pawn_on_rank_1", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"nine_pawns", "4k3/8/8/8/8/p7/PPPPPPPP/4K2P w - - 0 1",
                   "board_init_list\\(\\): illegal position"},
        BadFenCase{"seventeen_men", "QQQQQQQk/QQQQQQQ1/P7/8/8/8/8/K7 w - - 0 1",
                   "board_init_list\\(\\): illegal position"}),
    [](const ::testing::TestParamInfo<BadFenCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------- texts

TEST_F(EngineBoardTest, SquareAndPieceTexts) {
    // Two characters and the terminator: the smallest buffer that is accepted. Told that it has
    // only 2 bytes, the function refuses.
    char text[3];
    EXPECT_TRUE(square_to_text(SQ_A1, text, sizeof text));
    EXPECT_STREQ(text, "a1");
    EXPECT_TRUE(square_to_text(SQ_H8, text, sizeof text));
    EXPECT_STREQ(text, "h8");
    EXPECT_FALSE(square_to_text(SQ_H8, text, 2));

    EXPECT_EQ(square_from_text("e4"), square_at(4, 3));
    EXPECT_EQ(square_from_text("a8"), SQ_A8);
    // The whole text must be one square, in lower case and without anything after it. Failure is
    // reported as 0, which is no board square; the man lists use the same value as their end mark.
    for (const char* bad : {"e4 ", "e", "", "i4", "e9", "e0", "E4", "e44"})
        EXPECT_EQ(square_from_text(bad), 0) << bad;

    // The letters stand in the order of the kinds, white before black for each type, so the loop
    // index is the expected kind: 'P' is 0, 'p' is 1, 'k' is 11.
    const char* letters = "PpNnBbRrQqKk";
    for (int kind = 0; kind < 12; ++kind) {
        const int code = piece_from_char(letters[kind]);
        EXPECT_EQ(kind_of_code[code], kind);
        EXPECT_EQ(piece_to_char(code), letters[kind]);
    }
    EXPECT_EQ(piece_from_char('x'), 0);
    // The terminator must not pass for a letter, as it would in a plain strchr search, which also
    // finds the closing zero.
    EXPECT_EQ(piece_from_char('\0'), 0);
    // A piece code passed where a letter belongs is refused as well.
    EXPECT_EQ(piece_from_char(WHITE_QUEEN), 0);
    EXPECT_EQ(piece_from_char('Q'), WHITE_QUEEN);
    EXPECT_EQ(piece_from_char('k'), BLACK_KING);
}

TEST_F(EngineBoardTest, MoveTextsAreWrittenAndBounded) {
    struct Case {
        uint16_t move;
        const char* text;
    } cases[] = {
        {make_move_word(square_at(4, 1), square_at(4, 3)), "e2e4"},
        {make_move_word(square_at(4, 6), square_at(4, 7), PROMOTE_QUEEN), "e7e8q"},
        {make_move_word(square_at(1, 1), square_at(0, 0), PROMOTE_KNIGHT), "b2a1n"},
        {make_move_word(square_at(1, 6), square_at(1, 7), PROMOTE_BISHOP), "b7b8b"},
        {make_move_word(square_at(1, 6), square_at(2, 7), PROMOTE_ROOK), "b7c8r"},
        {make_move_word(SQ_E1, SQ_G1, MOVE_CASTLE), "e1g1"},
        {make_move_word(square_at(4, 4), square_at(3, 5), MOVE_EN_PASSANT), "e5d6"},
        {MOVE_NULL, "null"},
        {MOVE_NONE, "a1a1"},
    };
    for (const Case& c : cases) {
        // Exactly as large as a promotion needs, so this loop also shows that the size check is
        // not too strict by one.
        char text[6];
        ASSERT_TRUE(move_to_text(c.move, standard_board(), text, sizeof text));
        EXPECT_STREQ(text, c.text);
    }
    // One byte too short for "e7e8q". The buffer is filled beforehand so that a partial write
    // before the refusal would show.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_FALSE(move_to_text(cases[1].move, standard_board(), small, sizeof small));
    EXPECT_EQ(std::string(small, 5), "xxxxx") << "nothing is written into a short buffer";
}

TEST_F(EngineBoardTest, MoveFromTextReadsSyntaxAndMarksSpecialKinds) {
    static EngineBoard board;
    // Holds one chance for each special kind: free castling paths, a pawn on a7 and an en passant
    // square on d6. The board is only needed to recognise the kind of a move; a7b8r is accepted
    // although b8 is empty and there is nothing to take.
    board_from_fen(board, "r3k2r/P7/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    struct Case {
        const char* text;
        uint16_t move;
    } cases[] = {
        {"e1g1", make_move_word(SQ_E1, SQ_G1, MOVE_CASTLE)},
        {"e1c1", make_move_word(SQ_E1, SQ_C1, MOVE_CASTLE)},
        {"e1f1", make_move_word(SQ_E1, SQ_F1)},
        {"e5d6", make_move_word(square_at(4, 4), square_at(3, 5), MOVE_EN_PASSANT)},
        {"e5e6", make_move_word(square_at(4, 4), square_at(4, 5))},
        {"a7a8q", make_move_word(square_at(0, 6), SQ_A8, PROMOTE_QUEEN)},
        {"a7a8n", make_move_word(square_at(0, 6), SQ_A8, PROMOTE_KNIGHT)},
        {"a7b8r", make_move_word(square_at(0, 6), SQ_B8, PROMOTE_ROOK)},
        {"a7a8b", make_move_word(square_at(0, 6), SQ_A8, PROMOTE_BISHOP)},
        // syntax only: no man on the origin is still a move
        {"c3c4", make_move_word(square_at(2, 2), square_at(2, 3))},
        {"a7a8x", MOVE_NONE},
        {"a7a8Q", MOVE_NONE},
        {"e2e", MOVE_NONE},
        {"e2", MOVE_NONE},
        {"", MOVE_NONE},
        {"e2e9", MOVE_NONE},
        {"i2e4", MOVE_NONE},
        {"e2e4 ", MOVE_NONE},
    };
    // Any text that is not a complete move, including one with a capital promotion letter or a
    // trailing blank, gives MOVE_NONE.
    for (const Case& c : cases)
        EXPECT_EQ(move_from_text(c.text, board), c.move) << c.text;
}

// ---------------------------------------------------------------- make/unmake

TEST_F(EngineBoardTest, IncrementalStateEqualsRecomputationOnRandomGames) {
    for_each_walk_position([](EngineBoard& board) { expect_consistent(board); });
}

TEST_F(EngineBoardTest, UnmakeRestoresTheBoardExactly) {
    std::mt19937 random(777);
    // Each board carries its whole key history, so this array is kept static and off the stack.
    // saved[ply] is the board before the move of that ply.
    static EngineBoard board, saved[WALK_PLIES + 1];
    for (const std::string& fen : perft_fens()) {
        board_from_fen(board, fen.c_str());
        std::vector<uint16_t> moves;
        std::vector<UndoRecord> undos;
        for (int ply = 0; ply < WALK_PLIES; ++ply) {
            MoveList list;
            gen_legal_move_list(list, board);
            if (list.count == 0) break;
            board_duplicate(saved[ply], board);
            moves.push_back(list.moves[random() % list.count]);
            // The record is added empty first, since the make functions below fill undos.back() in
            // place.
            undos.emplace_back();
            // Plies 3, 10, 17 and so on pass instead of moving, which mixes null moves into the
            // same chain of records. A side in check may not pass, as its king could then be
            // taken, so it plays the random move already stored.
            if (ply % 7 == 3 && !side_in_check(board)) {
                moves.back() = MOVE_NULL;
                make_null_move(board, undos.back());
            } else {
                make_move(board, moves.back(), undos.back());
            }
        }
        // Moves are taken back last first, each with its own record. After undoing the move of a
        // ply the board must equal the copy made just before that move.
        for (int ply = static_cast<int>(moves.size()) - 1; ply >= 0; --ply) {
            if (moves[ply] == MOVE_NULL)
                unmake_null_move(board, undos[ply]);
            else
                unmake_move(board, moves[ply], undos[ply]);
            SCOPED_TRACE(fen + " after taking back ply " + std::to_string(ply));
            expect_same_board(board, saved[ply]);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(EngineBoardTest, PromotionWithCaptureIsUndoneIntoTheSameListOrder) {
    static EngineBoard board, before;
    board_from_fen(board, "1r1nk3/P1P5/8/8/8/8/2PP4/B3K1RN w - - 0 1");
    board_duplicate(before, board);
    // Generators walk the man lists, so an undo that put a man back into another slot would change
    // the order of moves even with the same men on the same squares. Comparing the lists in order
    // catches that.
    MoveList generated_before, generated_after;
    gen_pseudo_moves(generated_before, board);
    for (const char* text : {"a7b8q", "c7d8n", "a7b8b", "c7c8r"}) {
        UndoRecord undo;
        const uint16_t move = legal_move(board, text);
        make_move(board, move, undo);
        expect_consistent(board);
        // Holds for c7c8r too, which takes nothing: a promotion also records its arrival square in
        // this field.
        EXPECT_EQ(board.last_capture_square, move_to(move));
        unmake_move(board, move, undo);
        expect_same_board(board, before);
        gen_pseudo_moves(generated_after, board);
        EXPECT_EQ(moves_of(generated_after), moves_of(generated_before)) << text;
    }
    // a new queen goes after the king and the queens, before rooks and pieces
    UndoRecord undo;
    make_move(board, legal_move(board, "c7c8q"), undo);
    EXPECT_EQ(board.piece_list[WHITE][0], SQ_E1);
    EXPECT_EQ(board.piece_list[WHITE][1], SQ_C8);
    EXPECT_EQ(board.cells[SQ_C8], WHITE_QUEEN);
}

TEST_F(EngineBoardTest, EnPassantAndCastlingMovesUpdateEverything) {
    static EngineBoard board, before;
    // The clock starts at 3 so that the reset by the pawn move is visible.
    board_from_fen(board, "r3k2r/8/8/8/3p4/8/4P3/R3K2R w KQkq - 3 1");
    board_duplicate(before, board);
    std::vector<UndoRecord> undos;
    std::vector<uint16_t> words;
    play(board, {"e2e4"}, &undos, &words);
    EXPECT_EQ(board.ep_target, square_at(4, 2));
    EXPECT_EQ(board.halfmove_clock, 0);
    play(board, {"d4e3"}, &undos, &words);
    EXPECT_EQ(board.cells[square_at(4, 3)], EMPTY) << "the passed pawn is taken";
    // The recorded square is e3, where the capturing pawn arrived, and not e4, where the captured
    // pawn stood.
    EXPECT_EQ(board.last_capture_square, square_at(4, 2));
    expect_consistent(board);
    play(board, {"e1g1"}, &undos, &words);
    EXPECT_EQ(board.cells[SQ_F1], WHITE_ROOK);
    EXPECT_EQ(board.cells[SQ_H1], EMPTY);
    EXPECT_EQ(board.castling, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
    play(board, {"e8c8"}, &undos, &words);
    EXPECT_EQ(board.cells[SQ_D8], BLACK_ROOK);
    EXPECT_EQ(board.cells[SQ_A8], EMPTY);
    EXPECT_EQ(board.castling, 0);
    // The en passant capture set the clock back to 0, and the two castling moves count one ply
    // each.
    EXPECT_EQ(board.halfmove_clock, 2);
    expect_consistent(board);
    // The words come from the legal list, so this checks that the generator itself marked the
    // kinds.
    EXPECT_EQ(move_kind(words[1]), MOVE_EN_PASSANT);
    EXPECT_EQ(move_kind(words[2]), MOVE_CASTLE);
    // Four moves were played over four calls of play, and the shared vectors allow them to be
    // undone in one go, newest first.
    for (int i = 3; i >= 0; --i)
        unmake_move(board, words[i], undos[i]);
    expect_same_board(board, before);
}

// ---------------------------------------------------------------- generators

TEST_F(EngineBoardTest, LegalListEqualsPseudoMovesThatDoNotExposeTheKing) {
    // Checks the legal generator against the plain definition: make each pseudo-legal move and see
    // whether the mover's own king is then attacked. Multisets are compared, so the order is free
    // but a missing, extra or doubled move fails.
    for_each_walk_position([](EngineBoard& board) {
        CheckerSet checkers;
        find_checkers(checkers, board);
        MoveList pseudo, legal;
        gen_pseudo_moves(pseudo, board);
        gen_legal_move_list(legal, board);
        std::multiset<uint16_t> expected;
        // Read before any move is made, because make_move passes the turn to the other side.
        const int us = board.side_to_move;
        for (int i = 0; i < pseudo.count; ++i) {
            const uint16_t move = pseudo.moves[i];
            // Castling out of check has to be sorted out by hand: the test after the move sees
            // only the king's arrival square and would accept it.
            if (checkers.count > 0 && move_kind(move) == MOVE_CASTLE) continue;
            UndoRecord undo;
            make_move(board, move, undo);
            if (!square_attacked_by(board, board.piece_list[us][0], 1 - us)) expected.insert(move);
            unmake_move(board, move, undo);
        }
        ASSERT_EQ(set_of(legal), expected);
        EXPECT_EQ(side_in_check(board), checkers.count > 0);
        if (checkers.count > 0) {
            // Both shortcuts answer without a full list, so they are held against whether the list
            // is empty.
            EXPECT_EQ(evasion_exists(board, checkers), legal.count > 0);
            EXPECT_EQ(side_is_mated(board), legal.count == 0);
            // without the legality tests the evasions are a superset
            MoveList loose;
            gen_evasions(loose, board, checkers, false);
            const std::multiset<uint16_t> loose_set = set_of(loose);
            // Each legal move must appear exactly once in the loose list, which may hold other
            // moves besides.
            for (uint16_t move : expected)
                EXPECT_EQ(loose_set.count(move), 1u) << text_of(move);
        } else {
            EXPECT_FALSE(side_is_mated(board));
        }
    });
}

TEST_F(EngineBoardTest, CapturesAndQuietsPartitionThePseudoMoves) {
    for_each_walk_position([](EngineBoard& board) {
        MoveList pseudo, captures, quiets;
        gen_pseudo_moves(pseudo, board);
        gen_captures_and_promotions(captures, board);
        gen_quiet_moves_only(quiets, board);
        // Starts from the captures and adds the quiet moves. Equality with the pseudo-legal
        // multiset then proves that no move is missing and none is in both parts.
        std::multiset<uint16_t> both = set_of(captures);
        for (int i = 0; i < quiets.count; ++i) {
            const uint16_t move = quiets.moves[i];
            // An en passant capture lands on an empty cell too and would pass this line; if it
            // were listed among the quiet moves, it would appear twice in the joined multiset.
            EXPECT_EQ(board.cells[move_to(move)], EMPTY) << text_of(move);
            // Promotions belong to the other generator even when they take nothing.
            EXPECT_NE(move_kind(move), MOVE_PROMOTION);
            both.insert(move);
        }
        ASSERT_EQ(both, set_of(pseudo));
    });
}

TEST_F(EngineBoardTest, CheckTestsAgreeWithMakingTheMove) {
    // First the test that predicts check without moving is compared with making the move and
    // looking. Then the quiet-check generator is compared with the quiet moves that really give
    // check.
    for_each_walk_position([](EngineBoard& board) {
        MoveList legal, quiets, checks;
        gen_legal_move_list(legal, board);
        for (int i = 0; i < legal.count; ++i) {
            UndoRecord undo;
            make_move(board, legal.moves[i], undo);
            const bool check = side_in_check(board);
            unmake_move(board, legal.moves[i], undo);
            EXPECT_EQ(move_gives_check(legal.moves[i], board), check) << text_of(legal.moves[i]);
        }
        // The rest applies only when the side to move is not in check; leaving here skips just
        // this position, and the walk goes on.
        if (side_in_check(board)) return;
        gen_quiet_moves_only(quiets, board);
        gen_quiet_checks(checks, board);
        const std::multiset<uint16_t> quiet_set = set_of(quiets);
        // Listed moves are made and kept only if they do check, so the comparison at the end is
        // about which checking moves are found.
        std::set<uint16_t> generated_checking;
        for (int i = 0; i < checks.count; ++i) {
            const uint16_t move = checks.moves[i];
            EXPECT_EQ(quiet_set.count(move), 1u) << "not a quiet move: " << text_of(move);
            UndoRecord undo;
            make_move(board, move, undo);
            if (side_in_check(board)) generated_checking.insert(move);
            unmake_move(board, move, undo);
        }
        // every checking quiet move except discoveries by a king step
        std::set<uint16_t> expected;
        for (int i = 0; i < quiets.count; ++i) {
            const uint16_t move = quiets.moves[i];
            // Slot 0 of the piece list is the king. Castling stays in, since the rook can give
            // check from its new square.
            if (move_from(move) == board.piece_list[board.side_to_move][0] &&
                move_kind(move) != MOVE_CASTLE)
                continue;
            UndoRecord undo;
            make_move(board, move, undo);
            if (side_in_check(board)) expected.insert(move);
            unmake_move(board, move, undo);
        }
        EXPECT_EQ(generated_checking, expected);
    });
}

// Tries every 16-bit word against both tests, so a word kept from some other position cannot be
// accepted unless a generator would produce it here.
TEST_F(EngineBoardTest, RememberedMoveTestsMatchTheGenerators) {
    std::vector<std::string> fens = perft_fens();
#ifdef QUARN_SANITIZED
    fens.resize(6);
#endif
    static EngineBoard board;
    for (const std::string& fen : fens) {
        board_from_fen(board, fen.c_str());
        MoveList pseudo, quiets;
        gen_pseudo_moves(pseudo, board);
        gen_quiet_moves_only(quiets, board);
        const std::multiset<uint16_t> pseudo_set = set_of(pseudo), quiet_set = set_of(quiets);
        // The counter is an int because a 16-bit one would wrap from 65535 to 0 and never end the
        // loop.
        for (int word = 0; word < 65536; ++word) {
            const uint16_t move = static_cast<uint16_t>(word);
            // promotion-piece bits belong to promotions only; no generator makes other such words
            if (move_kind(move) != MOVE_PROMOTION && (move & 0x3000)) continue;
            // Fatal, so that one disagreement stops the test instead of printing thousands of
            // similar ones.
            ASSERT_EQ(move_is_pseudo_legal(move, board), pseudo_set.count(move) > 0)
                << fen << " " << text_of(move);
            ASSERT_EQ(quiet_is_pseudo_legal(move, board), quiet_set.count(move) > 0)
                << fen << " " << text_of(move);
        }
    }
}

TEST_F(EngineBoardTest, MoveIsLegalAcceptsExactlyTheLegalMoves) {
    static EngineBoard board;
    board_from_fen(board, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(move_is_legal(move_from_text("e1g1", board), board));
    EXPECT_TRUE(move_is_legal(move_from_text("e5f7", board), board));
    EXPECT_FALSE(move_is_legal(move_from_text("e2e4", board), board)) << "blocked pawn";
    EXPECT_FALSE(move_is_legal(move_from_text("a7a6", board), board)) << "the other side's man";
    EXPECT_FALSE(move_is_legal(move_from_text("c3c4", board), board)) << "not the knight's move";
    // Neither special word may pass for a move, whatever the position.
    EXPECT_FALSE(move_is_legal(MOVE_NONE, board));
    EXPECT_FALSE(move_is_legal(MOVE_NULL, board));
    board_from_fen(board, "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1");
    // The rook on e2 gives check and nothing guards it, so the king may take it but may not
    // castle.
    EXPECT_FALSE(move_is_legal(move_from_text("e1g1", board), board)) << "castling out of check";
    EXPECT_TRUE(move_is_legal(move_from_text("e1e2", board), board));
}

struct GenerationCase {
    const char* name;
    const char* fen;
    std::vector<const char*> legal; // exactly these, in this order
};

void PrintTo(const GenerationCase& c, std::ostream* os) {
    *os << c.name;
}

class LegalGenerationTest : public EngineBoardTest,
                            public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(LegalGenerationTest, GivesExactlyTheseMovesInThisOrder) {
    const GenerationCase& c = GetParam();
    static EngineBoard board;
    board_from_fen(board, c.fen);
    MoveList list;
    gen_legal_move_list(list, board);
    // Both sides become std::string so that the texts are compared and not the addresses of the
    // literals.
    std::vector<std::string> got, expected(c.legal.begin(), c.legal.end());
    for (int i = 0; i < list.count; ++i)
        got.push_back(text_of(list.moves[i]));
    EXPECT_EQ(got, expected);
}

// King steps come in order of rising displacement, from -17 to 17. From c5 that is b4, c4, d4, b5,
// d5, b6, c6, d6, and the en passant capture follows because pawns come after the king.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegalGenerationTest,
    ::testing::Values(
        // the king may not step along the checking rook's ray even though it hides the square
        GenerationCase{"rank_check", "7k/8/8/8/8/8/8/r3K3 w - - 0 1", {"e1d2", "e1e2", "e1f2"}},
        // the pawn that just made its double step is taken en passant
        GenerationCase{"ep_captures_checker",
                       "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
                       {"c5b4", "c5c4", "c5d4", "c5b5", "c5d5", "c5b6", "c5c6", "c5d6", "e4d3"}},
        // rook and knight: only king moves, and d2 is the knight's
        GenerationCase{
            "double_check_king_only", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
        // capturing en passant would open the fifth rank to the rook
        GenerationCase{"ep_pinned_along_rank",
                       "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
                       {"a5a4", "a5b4", "a5b5", "a5a6", "a5b6", "e5e6"}},
        // b1 and b2 touch the black king
        GenerationCase{"promotion_order",
                       "8/P7/8/8/8/8/8/k1K5 w - - 0 1",
                       {"c1d1", "c1c2", "c1d2", "a7a8q", "a7a8n", "a7a8r", "a7a8b"}},
        // king steps first, then the knight blocks next to the king
        GenerationCase{
            "interpose", "4k3/8/8/8/8/8/1N6/r3K1B1 w - - 0 1", {"e1d2", "e1e2", "e1f2", "b2d1"}},
        // king steps, captures of the checker (pawns, then pieces), then blocks from the king
        // outward
        GenerationCase{
            "evasion_order",
            "7k/8/8/R3q2B/2NP1P2/8/8/4K3 w - - 0 1",
            {"e1d1", "e1f1", "e1d2", "e1f2", "f4e5", "d4e5", "a5e5", "c4e5", "h5e2", "c4e3"}},
        // the knight could block on b1 but is pinned by the bishop
        GenerationCase{"pinned_blocker", "4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1", {"e1e2", "e1f2"}}),
    [](const ::testing::TestParamInfo<GenerationCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Texts in list order, so that a failed comparison prints readable moves.
std::vector<std::string> texts_of(const MoveList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i)
        texts.push_back(text_of(list.moves[i]));
    return texts;
}

TEST_F(EngineBoardTest, GeneratorsFollowPieceListStepAndKindOrder) {
    static EngineBoard board;
    board_from_fen(board, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 1");
    const std::vector<std::string> king = {"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"};
    // A rook finishes one ray before starting the next, with the sideways rays ahead of the
    // forward one. The rook on a1 has no ray to its left, so it starts with b1.
    const std::vector<std::string> rook_a1 = {"a1b1", "a1c1", "a1d1", "a1a2", "a1a3",
                                              "a1a4", "a1a5", "a1a6", "a1a7", "a1a8"};
    const std::vector<std::string> rook_h1 = {"h1g1", "h1f1", "h1h2", "h1h3", "h1h4",
                                              "h1h5", "h1h6", "h1h7", "h1h8"};
    std::vector<std::string> quiet;
    for (const auto* part : {&king, &rook_a1, &rook_h1})
        quiet.insert(quiet.end(), part->begin(), part->end());
    quiet.push_back("e5e6");
    // Copied before castling is added, because in the full list the en passant capture stands
    // between e5e6 and the castling moves. Both lists then get the king side first and the queen
    // side second.
    std::vector<std::string> all = quiet;
    all.push_back("e5d6");
    for (const char* castle : {"e1g1", "e1c1"}) {
        all.push_back(castle);
        quiet.push_back(castle);
    }
    MoveList list;
    gen_pseudo_moves(list, board);
    EXPECT_EQ(texts_of(list), all);
    gen_legal_move_list(list, board);
    EXPECT_EQ(texts_of(list), all) << "every move is legal here, and the filter keeps the order";
    gen_quiet_moves_only(list, board);
    EXPECT_EQ(texts_of(list), quiet);
    gen_captures_and_promotions(list, board);
    EXPECT_EQ(texts_of(list), std::vector<std::string>{"e5d6"});
    EXPECT_EQ(move_kind(list.moves[0]), MOVE_EN_PASSANT);

    // captures: pieces in list order (king first), then pawns left before right, then promotions
    board_from_fen(board, "3rk3/2P5/8/8/7Q/2n1p3/3P4/4K3 w - - 0 1");
    gen_captures_and_promotions(list, board);
    // The pawn on c7 lists its capture on d8 before its push to c8, each with the pieces in the
    // order queen, knight, rook, bishop.
    EXPECT_EQ(texts_of(list),
              (std::vector<std::string>{"h4d8", "d2c3", "d2e3", "c7d8q", "c7d8n", "c7d8r", "c7d8b",
                                        "c7c8q", "c7c8n", "c7c8r", "c7c8b"}));
}

TEST_F(EngineBoardTest, QuietChecksComeDiscoveriesFirstThenDirectChecksThenPawnPushes) {
    static EngineBoard board;
    // the knight on e4 uncovers the rook; the bishop checks from b5; the f-pawn from f7
    board_from_fen(board, "4k3/8/5P2/8/4N3/3B4/8/K3R3 w - - 0 1");
    MoveList list;
    gen_quiet_checks(list, board);
    // Seven of the knight's eight squares are listed; the eighth, f6, holds White's own pawn. From
    // d6 the knight also attacks e8 itself, yet the move appears only once.
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"e4d2", "e4f2", "e4c3", "e4g3", "e4c5",
                                                        "e4g5", "e4d6", "d3b5", "f6f7"}));
    // castling that checks is found by trying it
    board_from_fen(board, "5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    gen_quiet_checks(list, board);
    // After castling the rook stands on f1 and checks along the open f-file, just as h1f1 does,
    // while h1h8 checks along the eighth rank.
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"h1f1", "h1h8", "e1g1"}));
}

TEST_F(EngineBoardTest, CastlingOntoAnAttackedSquareIsGeneratedButNotLegal) {
    static EngineBoard board;
    // the bishop on c5 hits g1 but not f1
    board_from_fen(board, "4k3/8/8/2b5/8/8/8/4K2R w K - 0 1");
    const uint16_t castle = make_move_word(SQ_E1, SQ_G1, MOVE_CASTLE);
    MoveList pseudo;
    gen_pseudo_moves(pseudo, board);
    EXPECT_EQ(set_of(pseudo).count(castle), 1u);
    // The square the king passes is tested during generation, the one it arrives on only here.
    // Code that plays pseudo-legal moves therefore has to run this test on castling as well.
    EXPECT_FALSE(pseudo_move_is_legal(castle, board));
    // through an attacked f1 it is not even generated
    board_from_fen(board, "4k3/8/8/8/8/7b/8/4K2R w K - 0 1");
    gen_pseudo_moves(pseudo, board);
    EXPECT_EQ(set_of(pseudo).count(castle), 0u);
}

TEST_F(EngineBoardTest, KingZoneKeepsTwoDisplacementsAndWalksTheRay) {
    // The table is indexed by the king's square minus the piece's, shifted by DELTA_OFFSET so that
    // negative differences fit. For a queen on e3 and a king on e1 the difference is -32, and the
    // stored steps -16 and -15 lead to e2 and f2; a 0 ends them.
    const int* queen_two_below = king_zone_steps[3][-32 + DELTA_OFFSET];
    EXPECT_EQ(queen_two_below[0], -16);
    EXPECT_EQ(queen_two_below[1], -15);
    EXPECT_EQ(queen_two_below[2], 0);
    static EngineBoard board;
    board_from_fen(board, "4k3/8/8/8/8/4Q3/8/4K3 b - - 0 1");
    EXPECT_TRUE(piece_reaches_king_zone(board, WHITE_QUEEN, square_at(4, 2), SQ_E1));
    // with e2 and f2 blocked the queen reaches neither stored square, though d2 would be open
    board_from_fen(board, "4k3/8/8/8/8/4Q3/4PP2/4K3 b - - 0 1");
    EXPECT_TRUE(piece_reaches_king_zone(board, WHITE_QUEEN, square_at(4, 2), SQ_E1))
        << "the target may be occupied";
    board_from_fen(board, "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // Piece and square are passed in, and the piece need not be on the board: e3 is empty here. A
    // knight there attacks d1 and f1 beside the king, while one on e5 gets no closer than d3 and
    // f3.
    EXPECT_TRUE(piece_reaches_king_zone(board, WHITE_KNIGHT, square_at(4, 2), SQ_E1));
    EXPECT_FALSE(piece_reaches_king_zone(board, WHITE_KNIGHT, square_at(4, 4), SQ_E1));
    // A rook on a2 has no step straight to the king's neighbours but slides along the rank to d2.
    // The next position puts a pawn in that path.
    EXPECT_TRUE(piece_reaches_king_zone(board, WHITE_ROOK, square_at(0, 1), SQ_E1));
    board_from_fen(board, "4k3/8/8/8/8/8/1P6/4K3 b - - 0 1");
    EXPECT_FALSE(piece_reaches_king_zone(board, WHITE_ROOK, square_at(0, 1), SQ_E1))
        << "b2 blocks the rank";
}

TEST_F(EngineBoardTest, PinAndCheckerTests) {
    static EngineBoard board;
    board_from_fen(board, "4k3/4r3/8/8/1b6/8/3N4/4K2q w - - 0 1");
    EXPECT_TRUE(is_pinned_to_king(board, square_at(3, 1), WHITE))
        << "d2 knight on the b4 bishop's diagonal";
    CheckerSet checkers;
    find_checkers(checkers, board);
    ASSERT_EQ(checkers.count, 2);
    // the rook's file check and the queen's rank check, pawns first then list order
    EXPECT_EQ(checkers.squares[0], SQ_H1);
    // Directions lead from the king to the checker: +1 along the rank towards h1, +16 up the file
    // towards e7. The queen comes first because it precedes the rook in the piece list.
    EXPECT_EQ(checkers.directions[0], 1);
    EXPECT_EQ(checkers.squares[1], square_at(4, 6));
    EXPECT_EQ(checkers.directions[1], 16);
    EXPECT_EQ(checkers.squares[2], 0);
    // Only the cells between the two squares count, so the king and the rook at the ends do not
    // block the path.
    EXPECT_TRUE(path_is_clear(board, SQ_E1, square_at(4, 6)));
    EXPECT_FALSE(path_is_clear(board, SQ_E1, square_at(1, 3))) << "the knight on d2 is in the way";
    EXPECT_FALSE(is_pinned_to_king(board, square_at(3, 1), BLACK))
        << "pins are to the given colour's king";
}

TEST_F(EngineBoardTest, MoreCheckersThanAGameAllowsStayInBounds) {
    static EngineBoard board;
    // rook, bishop and knight all check the white king
    board_from_fen(board, "4k3/8/8/8/7b/3n4/8/r3K3 w - - 0 1");
    CheckerSet checkers;
    find_checkers(checkers, board);
    // every one is kept, so that the king keeps off every checking line
    EXPECT_EQ(checkers.count, 3);
    // The list is closed by a 0 here too, so it needs room for one entry more than the three
    // checkers.
    EXPECT_EQ(checkers.squares[3], 0);
    MoveList list;
    gen_legal_move_list(list, board);
    // With more than one checker no single capture or block helps, so every legal move must start
    // from the king's square.
    for (int i = 0; i < list.count; ++i)
        EXPECT_EQ(move_from(list.moves[i]), SQ_E1) << text_of(list.moves[i]);
}

TEST_F(EngineBoardTest, MoveListsHoldTheLargestMoveSets) {
    static EngineBoard board;
    // fifteen queens: every generator stays inside its list
    for (const char* fen : {"2QQ1Qbk/Q4Qpp/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/K1Q4Q w - - 0 1",
                            "3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - - 0 1",
                            "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"}) {
        board_from_fen(board, fen);
        MoveList list;
        gen_pseudo_moves(list, board);
        EXPECT_GT(list.count, 200) << fen;
        EXPECT_LE(list.count, MOVE_LIST_CAPACITY);
        // These two results are not inspected. The calls are made because the boards are so full,
        // and a sanitized build would report a write past the end of the list.
        gen_quiet_moves_only(list, board);
        gen_quiet_checks(list, board);
        gen_legal_move_list(list, board);
        EXPECT_GE(list.count, 200) << fen;
    }
}

// ---------------------------------------------------------------- draws

TEST_F(EngineBoardTest, RepetitionIsADrawAtTheSecondOccurrence) {
    static EngineBoard board;
    board_from_fen(board, START_FEN);
    play(board, {"g1f3", "g8f6", "f3g1"});
    // After three plies no earlier position has come back. Black's knight returning to g8 then
    // restores the start position, White to move, and this second occurrence is enough.
    EXPECT_FALSE(is_draw_by_rule(board));
    play(board, {"f6g8"});
    EXPECT_TRUE(is_draw_by_rule(board));

    // the look-back never reaches past the last capture or pawn move
    board.halfmove_clock = 3;
    // The earlier occurrence lies four plies back, so with the clock cut to 3 the search ends just
    // short of it.
    EXPECT_FALSE(is_draw_by_rule(board));

    board_from_fen(board, START_FEN);
    // The pawn move e2e3 sets the clock to 0. Four knight moves after it the position right behind
    // that pawn move is reached again, which is as far back as the search may go.
    play(board, {"g1f3", "g8f6", "e2e3", "f6g8", "f3g1", "g8f6"});
    EXPECT_FALSE(is_draw_by_rule(board));
    play(board, {"g1f3"});
    EXPECT_TRUE(is_draw_by_rule(board)) << "the position after 2. e3 again, Black to move";
}

TEST_F(EngineBoardTest, NoRepetitionIsSeenAcrossANullMove) {
    // Two knight moves by White with two passes by Black give back the start position and its key,
    // as the turn has changed four times. It still must not count as a repetition, because each
    // null move sets the clock to 0 and so cuts off the look-back.
    static EngineBoard board;
    board_from_fen(board, START_FEN);
    const uint64_t start_key = board.hash_key;
    UndoRecord undo1, undo2;
    play(board, {"g1f3"});
    make_null_move(board, undo1);
    EXPECT_EQ(board.halfmove_clock, 0);
    play(board, {"f3g1"});
    make_null_move(board, undo2);
    EXPECT_EQ(board.hash_key, start_key) << "the start position again, White to move";
    EXPECT_FALSE(is_draw_by_rule(board));
    unmake_null_move(board, undo2);
    // The clock returns to 1, the single ply f3g1 played since the first null move.
    EXPECT_EQ(board.halfmove_clock, 1);
    EXPECT_EQ(board.side_to_move, BLACK);
}

struct FiftyMoveCase {
    const char* name;
    const char* fen;
    bool draw;
};

void PrintTo(const FiftyMoveCase& c, std::ostream* os) {
    *os << c.name;
}

class FiftyMoveTest : public EngineBoardTest,
                      public ::testing::WithParamInterface<FiftyMoveCase> {};

TEST_P(FiftyMoveTest, ClockDecides) {
    static EngineBoard board;
    board_from_fen(board, GetParam().fen);
    EXPECT_EQ(is_draw_by_rule(board), GetParam().draw);
}

// At exactly 100 a checkmate on the board comes before the draw, while a mere check does not. At
// 101 the limit was already reached a ply earlier, so the mate no longer changes the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FiftyMoveTest,
    ::testing::Values(
        FiftyMoveCase{"clock_99", "7k/8/6K1/8/8/8/8/6Q1 b - - 99 80", false},
        FiftyMoveCase{"clock_100", "7k/8/6K1/8/8/8/8/6Q1 b - - 100 80", true},
        FiftyMoveCase{"clock_100_checkmated", "7k/6Q1/6K1/8/8/8/8/8 b - - 100 80", false},
        FiftyMoveCase{"clock_100_in_check_not_mated", "7k/8/6K1/8/8/8/8/7Q b - - 100 80", true},
        FiftyMoveCase{"clock_101_checkmated", "7k/6Q1/6K1/8/8/8/8/8 b - - 101 80", true},
        FiftyMoveCase{"clock_3", "7k/8/6K1/8/8/8/8/6Q1 b - - 3 80", false}),
    [](const ::testing::TestParamInfo<FiftyMoveCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Starts from a clock of 98 so that each side's move is seen to add one: 99 after the queen move
// is no draw yet, 100 after the king's reply is.
TEST_F(EngineBoardTest, FiftyMoveRuleCountsPliesPlayed) {
    static EngineBoard board;
    board_from_fen(board, "7k/8/6K1/8/8/8/8/6Q1 w - - 98 80");
    play(board, {"g1a1"});
    EXPECT_FALSE(is_draw_by_rule(board));
    play(board, {"h8g8"});
    EXPECT_EQ(board.halfmove_clock, 100);
    EXPECT_TRUE(is_draw_by_rule(board));
}

TEST_F(EngineBoardTest, GamesLongerThanTheHistoryStayInBoundsAndStillSeeRepetitions) {
    static EngineBoard board;
    board_from_fen(board, START_FEN);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<uint16_t> moves;
    std::vector<UndoRecord> undos;
    // Longer than the history can hold, so old keys must give way while the game goes on.
    constexpr int PLIES = KEY_HISTORY_SIZE + 1500;
    for (int ply = 0; ply < PLIES; ++ply) {
        // the fifty-move clock would stop a real game; here it is kept low to test the history
        // alone
        if (ply % 50 == 0) board.halfmove_clock = 0;
        moves.push_back(legal_move(board, shuffle[ply % 4]));
        undos.emplace_back();
        make_move(board, moves.back(), undos.back());
        ASSERT_LE(board.history_size, KEY_HISTORY_SIZE);
        // The shuffle returns to the start position after every fourth ply, but the repetition is
        // only visible if the clock covers those four plies. The reset at ply 50 leaves it at 2
        // after ply 51, which is skipped, and at 6 after ply 55, which is checked.
        if (board.halfmove_clock >= 4 && ply % 4 == 3) {
            ASSERT_TRUE(is_draw_by_rule(board)) << "ply " << ply;
        }
    }
    EXPECT_EQ(board.hash_key, compute_hash_key(board));
    // Undoes more plies than the history has room for. Its size may not drop below 0 on the way
    // and must end at 0, with the start position's key restored.
    for (int ply = PLIES - 1; ply >= 0; --ply) {
        unmake_move(board, moves[ply], undos[ply]);
        ASSERT_GE(board.history_size, 0);
    }
    EXPECT_EQ(board.hash_key, 0x463B96181691FC9CULL);
    EXPECT_EQ(board.history_size, 0);
}

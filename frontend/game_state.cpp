/*
 * Keeps the facts of the running game that the board itself lacks and answers questions from them:
 * whether the engine should be thinking, whether the position ends the game, which move number
 * applies and which moves can be taken back or redone. The console commands write many of these
 * globals directly. The result test and the start position are found by unwinding the real board
 * through GameHistory and restoring it, so the history must match the board, and HistoryIndex
 * changes while they run.
 */
#include "frontend/game_state.h"

#include <cstdio>
#include <cstring>

#include "frontend/board.h"
#include "frontend/flags.h"
#include "frontend/text.h"

namespace frontend {

int ComputerSide = BLACK;
int ComputerRating = 0;
int OpponentRating = 0;
float TimeLimit[2] = {0.0f, 0.0f};
int TCMove = 0;
float ControlMinutes = 0.0f;
int ControlIncrement = 0;
float SearchSeconds = 5.0f;

std::uint32_t SavedFlags = 0;

char OpponentName[OPPONENT_NAME_ROOM] = "";

bool EngineIdle = false;
bool EngineHolds = false;

bool PromptWanted = true;
int PromptPly = -1;
int PromptSide = WHITE;
bool PromptResync = false;
bool AutoGoPending = false;

int TakeBackLimit = -1;
int StartHalfmoveClock = 0;
int StartMoveNumber = 1;
bool PlaysBothSides = false;
bool ThinkingShown = false;

void SetOpponentName(const char* text) {
    std::snprintf(OpponentName, sizeof OpponentName, "%s", text != nullptr ? text : "");
}

bool EngineThinks() {
    // ComputerSide keeps its value under "force" and "analyze", so it counts only once the holds
    // and flags are ruled out.
    if (EngineHolds || EngineIdle) return false;
    if (FrontFlags & (ForceMode | AnalysisMode | PositionRejected)) return false;
    return Board.sideToMove == ComputerSide;
}

namespace {

bool SamePosition(const FrontBoard& a, const FrontBoard& b) {
    return std::memcmp(a.pieces, b.pieces, sizeof a.pieces) == 0 && a.sideToMove == b.sideToMove &&
           a.castleRights == b.castleRights && a.epSquare == b.epSquare;
}

// What the moves since the last capture or pawn move tell: how many there
// are and how often the current position stood on the board among them
// (now included). The board is walked back through the history and put back.
struct ReversibleRun {
    int plies = 0;
    int occurrences = 1;
};

ReversibleRun WalkBackReversible() {
    ReversibleRun run;
    const BoardCopy now = CopyBoard();
    const int last = HistoryIndex;
    while (HistoryIndex >= 0) {
        const FrontMove move = GameHistory[HistoryIndex].move;
        // The move is still on the board here, so its destination holds the piece that moved. A
        // promoted pawn no longer stands there as a pawn and needs its own test.
        const bool irreversible = MoveCaptured(move) != EMPTY || MovePromotion(move) != 0 ||
                                  PieceOn[MoveTo(move)] == PAWN;
        if (irreversible) break;
        RetractMove(Board.sideToMove, move);
        ++run.plies;
        if (SamePosition(Board, now.board)) ++run.occurrences;
    }
    RestoreBoard(now);
    HistoryIndex = last;
    return run;
}

// No mate can be forced nor helped: kings with at most one minor piece, or
// with one bishop each on squares of one colour.
bool TooLittleMaterial() {
    for (int side = 0; side < 2; ++side)
        if (Board.pieces[side][PAWN] | Board.pieces[side][ROOK] | Board.pieces[side][QUEEN])
            return false;
    const int minors[2] = {CountSquares(Board.pieces[WHITE][KNIGHT] | Board.pieces[WHITE][BISHOP]),
                           CountSquares(Board.pieces[BLACK][KNIGHT] | Board.pieces[BLACK][BISHOP])};
    // Two knights against a bare king make 2 and 0, which passes this test and fails the next, so
    // that game goes on.
    if (minors[WHITE] + minors[BLACK] <= 1) return true;
    if (minors[WHITE] != 1 || minors[BLACK] != 1) return false;
    const Bitboard white = Board.pieces[WHITE][BISHOP];
    const Bitboard black = Board.pieces[BLACK][BISHOP];
    if (white == 0 || black == 0) return false;
    const int a = FirstSquare(white);
    const int b = FirstSquare(black);
    // Squares share a colour when file plus rank has the same parity: counting from 0, c1 gives 2
    // and f8 gives 12, a draw, while c8 gives 9 and play continues.
    return ((FileOf(a) + RankOf(a)) & 1) == ((FileOf(b) + RankOf(b)) & 1);
}

bool HasLegalMove() {
    const int savedEnd = PlyStart[2];
    const std::int32_t savedCount = GeneratedCount;
    // Empties the list of ply 1, so that an end beyond its start afterwards can only come from
    // moves generated here.
    PlyStart[2] = PlyStart[1];
    GenerateMoves(1);
    RemoveIllegalMoves(1);
    const bool any = PlyStart[2] > PlyStart[1];
    PlyStart[2] = savedEnd;
    GeneratedCount = savedCount;
    return any;
}

} // namespace

const char* BoardResult() {
    // Tested before the draws, so a mate given on the hundredth quiet ply is still a mate.
    if (!HasLegalMove()) {
        if (!InCheck()) return "1/2-1/2 {Stalemate}";
        return Board.sideToMove == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
    }
    if (TooLittleMaterial()) return "1/2-1/2 {Draw by insufficient material}";
    const ReversibleRun run = WalkBackReversible();
    // Counts plies of both sides found in the history; StartHalfmoveClock is not added.
    if (run.plies >= 100) return "1/2-1/2 {Draw by fifty-move rule}";
    if (run.occurrences >= 3) return "1/2-1/2 {Draw by repetition}";
    return nullptr;
}

bool GameStartFen(char* out, int size, int& side) {
    const BoardCopy now = CopyBoard();
    const int last = HistoryIndex;
    while (HistoryIndex >= 0)
        RetractMove(Board.sideToMove, GameHistory[HistoryIndex].move);
    // Must be read before the board is restored, while the start position is still set up.
    side = Board.sideToMove;
    const bool written = FrontBoardFen(out, size);
    RestoreBoard(now);
    HistoryIndex = last;
    return written;
}

void NotePassedOnCommand(const char* line) {
    const int mover = Board.sideToMove;
    if (WordMatches(line, "playother")) {
        ComputerSide = 1 - mover;
        EngineHolds = false;
    } else if (WordMatches(line, "white") || WordMatches(line, "black")) {
        const int side = WordMatches(line, "white") ? WHITE : BLACK;
        // With the other side to move the command changes nothing, not even the flags cleared
        // below.
        if (mover != side) return;
        ComputerSide = 1 - side;
        EngineHolds = true;
    } else {
        return;
    }
    FrontFlags &= ~(ForceMode | PositionRejected);
}

namespace {

struct UndoneMove {
    FrontMove move;
    int index;
};
UndoneMove Undone[MAX_HISTORY];
int UndoneCount = 0;

} // namespace

void TakeBackLastMove() {
    // The top entry continues the game only if it was played just after the present last move.
    // With HistoryIndex 4 it must carry index 5; if another move has since been played there,
    // HistoryIndex is 5 and the entries are dropped.
    if (UndoneCount > 0 && Undone[UndoneCount - 1].index != HistoryIndex + 1) ForgetUndone();
    // Stored before the retraction, which changes HistoryIndex. The history must not be empty.
    if (UndoneCount < MAX_HISTORY)
        Undone[UndoneCount++] = {GameHistory[HistoryIndex].move, HistoryIndex};
    RetractMove(Board.sideToMove, GameHistory[HistoryIndex].move);
}

bool TakeRedoMove(FrontMove& move) {
    if (UndoneCount > 0 && Undone[UndoneCount - 1].index != HistoryIndex + 1) ForgetUndone();
    if (UndoneCount == 0) return false;
    // Only hands the move over; playing it is left to the caller.
    move = Undone[--UndoneCount].move;
    return true;
}

void ForgetUndone() {
    UndoneCount = 0;
}

int MovesToTakeBack() {
    // Both are indices, not counts: index 4 with limit -1 gives five moves, index 11 with limit 9
    // gives two.
    return HistoryIndex > TakeBackLimit ? HistoryIndex - TakeBackLimit : 0;
}

int MoveNumberAfter(int plies) {
    const int played = HistoryIndex + 1;
    // After an even number of plies the side to move is the one that started. If Black started at
    // move 1, one ply gives 1 + (1 + 1) / 2 = 2; if White did, it gives 1.
    const int startSide = played % 2 == 0 ? Board.sideToMove : 1 - Board.sideToMove;
    return StartMoveNumber + (plies + (startSide == BLACK ? 1 : 0)) / 2;
}

// A loader has to set its own TakeBackLimit and start counters after this call, which resets them.
// Kept undone moves are left alone.
void ClearGameHistory() {
    FrontFlags &= ~PositionRejected;
    TakeBackLimit = -1;
    ClearHistoryRecords();
    PromptPly = -1;
    StartHalfmoveClock = 0;
    StartMoveNumber = 1;
}

void ResetGameState() {
    PromptSide = WHITE;
    PromptPly = -1;
    ComputerSide = BLACK;
    SearchSeconds = 5.0f;
}

} // namespace frontend

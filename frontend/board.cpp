#include "frontend/board.h"

#include <cstdlib>
#include <cstring>

#include "frontend/flags.h"

namespace frontend {

const char* const HISTORY_FULL_MESSAGE = "Game too long: no more moves can be recorded.";

FrontBoard Board;
std::int32_t PieceOn[64];
FrontMove MoveStack[MOVE_STACK_SLOTS];
int PlyStart[PLY_LEVELS];
std::int32_t GeneratedCount = 0;
GameRecord GameHistory[MAX_HISTORY + 1];
int HistoryIndex = -1;

Bitboard SquareBit[64];
Bitboard StepTargets[8][64];
const std::int32_t PieceValue[7] = {0, 100, 350, 350, 550, 1100, 2000};

namespace {

constexpr int PawnKindBySide[2] = {PAWN, BLACK_PAWN_STEP};

Bitboard SquareClear[64];
std::uint8_t BitScan16[65536];
std::uint8_t PopCount16[65536];
Bitboard RaySquares[64][8];
Bitboard PathTo[64][64];
std::int8_t LineDirection[64][64];
Bitboard RankMask[8];
Bitboard FileMask[8];
Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard DiagAAttacks[64][256];
Bitboard DiagBAttacks[64][256];

// Rotated-board bit of each square, and the shift and mask that bring the
// square's line down to the low bits of its occupancy board.
Bitboard FileMajorBit[64];
Bitboard DiagABit[64];
Bitboard DiagBBit[64];
int RankShift[64];
int FileShift[64];
int DiagAShift[64];
int DiagBShift[64];
int DiagAMask[64];
int DiagBMask[64];

// Where the generator in progress appends; a list that would pass the end
// of MoveStack is cut short rather than overrun it.
int ListEnd = 0;

inline void AddMove(FrontMove m) {
    if (ListEnd < MOVE_STACK_SLOTS) MoveStack[ListEnd++] = m;
}

// Promotions are always emitted in this order.
inline void AddPromotions(int from, int to, FrontMove flags = 0) {
    AddMove(MakeMove(from, to, QUEEN) | flags);
    AddMove(MakeMove(from, to, KNIGHT) | flags);
    AddMove(MakeMove(from, to, ROOK) | flags);
    AddMove(MakeMove(from, to, BISHOP) | flags);
}

bool BeginList(int ply) {
    if (ply < 0 || ply >= PLY_LEVELS - 1) return false;
    if (PlyStart[ply] < 0 || PlyStart[ply] > MOVE_STACK_SLOTS) return false;
    if (PlyStart[ply + 1] < PlyStart[ply] || PlyStart[ply + 1] > MOVE_STACK_SLOTS)
        PlyStart[ply + 1] = PlyStart[ply];
    ListEnd = PlyStart[ply + 1];
    return true;
}

void EndList(int ply) {
    PlyStart[ply + 1] = ListEnd;
    GeneratedCount += ListEnd - PlyStart[ply];
}

int LastSquare(Bitboard b) { return FirstSquare(b & (~b + 1)); }

inline Bitboard RookAttacks(int sq) {
    return RankAttacks[sq][(Board.Occupied >> RankShift[sq]) & 255] |
           FileAttacks[sq][(Board.OccupiedFileMajor >> FileShift[sq]) & 255];
}

inline Bitboard BishopAttacks(int sq) {
    return DiagAAttacks[sq][(Board.OccupiedDiagA >> DiagAShift[sq]) & DiagAMask[sq]] |
           DiagBAttacks[sq][(Board.OccupiedDiagB >> DiagBShift[sq]) & DiagBMask[sq]];
}

inline void SetRotated(int sq) {
    Board.OccupiedFileMajor |= FileMajorBit[sq];
    Board.OccupiedDiagA |= DiagABit[sq];
    Board.OccupiedDiagB |= DiagBBit[sq];
}

inline void ClearRotated(int sq) {
    Board.OccupiedFileMajor &= ~FileMajorBit[sq];
    Board.OccupiedDiagA &= ~DiagABit[sq];
    Board.OccupiedDiagB &= ~DiagBBit[sq];
}

void BuildBitTables() {
    for (int sq = 0; sq < 64; ++sq) {
        SquareBit[sq] = Bitboard{1} << (63 - sq);
        SquareClear[sq] = ~SquareBit[sq];
    }
    BitScan16[0] = 16;
    PopCount16[0] = 0;
    for (int v = 1; v < 65536; ++v) {
        int n = 15;
        while ((v >> (15 - n)) > 1) --n;
        BitScan16[v] = static_cast<std::uint8_t>(n);
        PopCount16[v] = static_cast<std::uint8_t>(PopCount16[v >> 1] + (v & 1));
    }
    for (int i = 0; i < 8; ++i) {
        RankMask[i] = 0;
        FileMask[i] = 0;
    }
    for (int sq = 0; sq < 64; ++sq) {
        RankMask[RankOf(sq)] |= SquareBit[sq];
        FileMask[FileOf(sq)] |= SquareBit[sq];
    }
}

// Steps, rays and paths on a 10 x 12 mailbox: a1 at 21, +10 a rank up, +1 a
// file right, off-board cells -1.
void BuildStepTables() {
    int mailbox[120];
    int toMailbox[64];
    for (int i = 0; i < 120; ++i) mailbox[i] = -1;
    for (int sq = 0; sq < 64; ++sq) {
        toMailbox[sq] = (RankOf(sq) + 2) * 10 + FileOf(sq) + 1;
        mailbox[toMailbox[sq]] = sq;
    }
    struct StepKind {
        int count;
        int offsets[8];
        bool slides;
    };
    const StepKind kinds[8] = {
        {0, {}, false},
        {2, {9, 11}, false},
        {8, {-21, -19, -12, -8, 8, 12, 19, 21}, false},
        {4, {-11, -9, 9, 11}, true},
        {4, {-10, -1, 1, 10}, true},
        {8, {-11, -10, -9, -1, 1, 9, 10, 11}, true},
        {8, {-11, -10, -9, -1, 1, 9, 10, 11}, false},
        {2, {-9, -11}, false},
    };
    for (int kind = 0; kind < 8; ++kind) {
        for (int sq = 0; sq < 64; ++sq) {
            Bitboard targets = 0;
            for (int i = 0; i < kinds[kind].count; ++i) {
                int cell = toMailbox[sq] + kinds[kind].offsets[i];
                while (mailbox[cell] >= 0) {
                    targets |= SquareBit[mailbox[cell]];
                    if (!kinds[kind].slides) break;
                    cell += kinds[kind].offsets[i];
                }
            }
            StepTargets[kind][sq] = targets;
        }
    }
    const int directionOffsets[8] = {-11, -9, 9, 11, -10, -1, 1, 10};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) {
            PathTo[from][to] = 0;
            LineDirection[from][to] = -1;
        }
        for (int d = 0; d < 8; ++d) {
            Bitboard path = 0;
            int cell = toMailbox[from] + directionOffsets[d];
            while (mailbox[cell] >= 0) {
                int sq = mailbox[cell];
                path |= SquareBit[sq];
                PathTo[from][sq] = path;
                LineDirection[from][sq] = static_cast<std::int8_t>(d);
                cell += directionOffsets[d];
            }
            RaySquares[from][d] = path;
        }
    }
}

// Fills one line's attack table for every square on it. line[] lists the
// line's squares from the one at the pattern's highest bit downwards.
void BuildLineTable(Bitboard (*table)[256], const int* line, int n) {
    for (int k = 0; k < n; ++k) {
        int sq = line[k];
        for (int p = 0; p < (1 << n); ++p) {
            Bitboard attacks = 0;
            for (int j = k + 1; j < n; ++j) {
                attacks |= SquareBit[line[j]];
                if (p & (1 << (n - 1 - j))) break;
            }
            for (int j = k - 1; j >= 0; --j) {
                attacks |= SquareBit[line[j]];
                if (p & (1 << (n - 1 - j))) break;
            }
            table[sq][p] = attacks;
        }
    }
}

void BuildSlidingTables() {
    int line[8];
    for (int r = 0; r < 8; ++r) {
        for (int f = 0; f < 8; ++f) line[f] = 8 * r + f;
        BuildLineTable(RankAttacks, line, 8);
    }
    for (int f = 0; f < 8; ++f) {
        for (int r = 0; r < 8; ++r) line[r] = 8 * r + f;
        BuildLineTable(FileAttacks, line, 8);
    }
    for (int sq = 0; sq < 64; ++sq) {
        RankShift[sq] = 56 - 8 * RankOf(sq);
        FileShift[sq] = 8 * FileOf(sq);
        FileMajorBit[sq] = Bitboard{1} << (63 - (8 * (7 - FileOf(sq)) + RankOf(sq)));
    }
    // a1-h8-direction diagonals, file - rank from 7 down to -7, by rank.
    int start = 0;
    for (int diff = 7; diff >= -7; --diff) {
        int n = 0;
        for (int r = 0; r < 8; ++r) {
            int f = r + diff;
            if (f >= 0 && f < 8) line[n++] = 8 * r + f;
        }
        for (int j = 0; j < n; ++j) {
            DiagABit[line[j]] = Bitboard{1} << (63 - (start + j));
            DiagAShift[line[j]] = 64 - start - n;
            DiagAMask[line[j]] = (1 << n) - 1;
        }
        BuildLineTable(DiagAAttacks, line, n);
        start += n;
    }
    // a8-h1-direction diagonals, file + rank from 0 to 14, by file.
    start = 0;
    for (int sum = 0; sum <= 14; ++sum) {
        int n = 0;
        for (int f = 0; f < 8; ++f) {
            int r = sum - f;
            if (r >= 0 && r < 8) line[n++] = 8 * r + f;
        }
        for (int j = 0; j < n; ++j) {
            DiagBBit[line[j]] = Bitboard{1} << (63 - (start + j));
            DiagBShift[line[j]] = 64 - start - n;
            DiagBMask[line[j]] = (1 << n) - 1;
        }
        BuildLineTable(DiagBAttacks, line, n);
        start += n;
    }
}

// King and piece moves of the side to move onto targets, knights and king
// first, then bishops, rooks and queens.
void AddPieceMoves(int side, Bitboard targets) {
    const int stepKinds[2] = {KNIGHT, KING};
    for (int kind : stepKinds) {
        for (Bitboard from = Board.pieces[side][kind]; from;) {
            int f = FirstSquare(from);
            from &= SquareClear[f];
            for (Bitboard to = StepTargets[kind][f] & targets; to;) {
                int t = FirstSquare(to);
                to &= SquareClear[t];
                AddMove(MakeMove(f, t));
            }
        }
    }
    const int slideKinds[3] = {BISHOP, ROOK, QUEEN};
    for (int kind : slideKinds) {
        for (Bitboard from = Board.pieces[side][kind]; from;) {
            int f = FirstSquare(from);
            from &= SquareClear[f];
            Bitboard attacks = kind == BISHOP ? BishopAttacks(f)
                               : kind == ROOK ? RookAttacks(f)
                                              : BishopAttacks(f) | RookAttacks(f);
            for (Bitboard to = attacks & targets; to;) {
                int t = FirstSquare(to);
                to &= SquareClear[t];
                AddMove(MakeMove(f, t));
            }
        }
    }
}

// One square forward for side's pawns (as a bitboard shift).
inline Bitboard PawnStep(int side, Bitboard b) { return side == WHITE ? b >> 8 : b << 8; }

Bitboard LastRank(int side) { return RankMask[side == WHITE ? 7 : 0]; }

// Single steps onto targets (a subset of the empty squares), by destination.
void AddPawnSteps(int side, Bitboard targets, bool promotions, bool plain) {
    const int back = side == WHITE ? -8 : 8;
    for (Bitboard to = PawnStep(side, Board.pieces[side][PAWN]) & targets; to;) {
        int t = FirstSquare(to);
        to &= SquareClear[t];
        if (SquareBit[t] & LastRank(side)) {
            if (promotions) AddPromotions(t + back, t);
        } else if (plain) {
            AddMove(MakeMove(t + back, t));
        }
    }
}

void AddPawnDoubleSteps(int side, Bitboard empty) {
    Bitboard start = Board.pieces[side][PAWN] & RankMask[side == WHITE ? 1 : 6];
    Bitboard to = PawnStep(side, PawnStep(side, start) & empty) & empty;
    const int back = side == WHITE ? -16 : 16;
    while (to) {
        int t = FirstSquare(to);
        to &= SquareClear[t];
        AddMove(MakeMove(t + back, t));
    }
}

// Captures onto the enemy's pieces or the en-passant square: the +-7
// diagonal, then the +-9 one.
void AddPawnCaptures(int side, Bitboard enemy) {
    Bitboard pawns = Board.pieces[side][PAWN];
    Bitboard ep = Board.epSquare >= 0 ? SquareBit[Board.epSquare] : 0;
    Bitboard targets = enemy | ep;
    Bitboard diagonals[2];
    int offsets[2];
    if (side == WHITE) {
        diagonals[0] = (pawns & ~FileMask[0]) >> 7;
        diagonals[1] = (pawns & ~FileMask[7]) >> 9;
        offsets[0] = 7;
        offsets[1] = 9;
    } else {
        diagonals[0] = (pawns & ~FileMask[7]) << 7;
        diagonals[1] = (pawns & ~FileMask[0]) << 9;
        offsets[0] = -7;
        offsets[1] = -9;
    }
    for (int i = 0; i < 2; ++i) {
        for (Bitboard to = diagonals[i] & targets; to;) {
            int t = FirstSquare(to);
            to &= SquareClear[t];
            int f = t - offsets[i];
            if (SquareBit[t] & LastRank(side)) {
                AddPromotions(f, t);
            } else if (t == Board.epSquare) {
                AddMove(MakeMove(f, t) | EN_PASSANT_FLAG);
            } else {
                AddMove(MakeMove(f, t));
            }
        }
    }
}

void AddCastling(int side) {
    const int other = 1 - side;
    const int rights = Board.castleRights;
    const Bitboard occupied = Board.Occupied;
    const Bitboard rooks = Board.pieces[side][ROOK];
    if (side == WHITE) {
        if ((rights & WHITE_KING_SIDE) && (rooks & SquareBit[7]) &&
            !(occupied & (SquareBit[5] | SquareBit[6])) && !SquareAttacked(4, other) &&
            !SquareAttacked(5, other) && !SquareAttacked(6, other))
            AddMove(WHITE_CASTLE_SHORT);
        if ((rights & WHITE_QUEEN_SIDE) && (rooks & SquareBit[0]) &&
            !(occupied & (SquareBit[1] | SquareBit[2] | SquareBit[3])) &&
            !SquareAttacked(4, other) && !SquareAttacked(3, other) && !SquareAttacked(2, other))
            AddMove(WHITE_CASTLE_LONG);
    } else {
        if ((rights & BLACK_KING_SIDE) && (rooks & SquareBit[63]) &&
            !(occupied & (SquareBit[61] | SquareBit[62])) && !SquareAttacked(60, other) &&
            !SquareAttacked(61, other) && !SquareAttacked(62, other))
            AddMove(BLACK_CASTLE_SHORT);
        if ((rights & BLACK_QUEEN_SIDE) && (rooks & SquareBit[56]) &&
            !(occupied & (SquareBit[57] | SquareBit[58] | SquareBit[59])) &&
            !SquareAttacked(60, other) && !SquareAttacked(59, other) &&
            !SquareAttacked(58, other))
            AddMove(BLACK_CASTLE_LONG);
    }
}

// A pawn arriving on the first or last rank promotes.
void AddPawnMoveTo(int f, int t) {
    if (RankOf(t) == 0 || RankOf(t) == 7)
        AddPromotions(f, t);
    else
        AddMove(MakeMove(f, t));
}

// Origin must hold a piece of side; everything else is the caller's promise.
void ApplyCore(int side, FrontMove& move) {
    const int other = 1 - side;
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int moving = PieceOn[f];
    const int captured = PieceOn[t];
    const Bitboard fromBit = SquareBit[f];
    const Bitboard toBit = SquareBit[t];

    Board.pieces[side][moving] = (Board.pieces[side][moving] & ~fromBit) | toBit;
    ClearRotated(f);
    SetRotated(t);
    PieceOn[f] = EMPTY;
    PieceOn[t] = moving;

    GameRecord& record = GameHistory[++HistoryIndex];
    record.previousEpSquare = Board.epSquare;
    record.previousCastleRights = Board.castleRights;
    record.san[0] = '\0';
    std::free(record.comment); // left by a move that was taken back
    record.comment = nullptr;

    if (moving == KING) Board.kingSquare[side] = static_cast<std::uint16_t>(t);
    if (captured != EMPTY) {
        Board.pieces[other][captured] &= ~toBit;
        move = (move & ~(FrontMove{7} << 15)) | (static_cast<FrontMove>(captured) << 15);
    }
    const int promotion = MovePromotion(move);
    if (promotion != 0) {
        Board.pieces[side][PAWN] &= ~toBit;
        Board.pieces[side][promotion] |= toBit;
        PieceOn[t] = promotion;
    }
    if (move & EN_PASSANT_FLAG) {
        const int victim = side == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[other][PAWN] &= SquareClear[victim];
        ClearRotated(victim);
        PieceOn[victim] = EMPTY;
    }
    if (move & CASTLE_FLAG) {
        const int rookFrom = (t & 4) ? t + 1 : t - 2;
        const int rookTo = (t & 4) ? t - 1 : t + 1;
        Board.pieces[side][ROOK] = (Board.pieces[side][ROOK] & SquareClear[rookFrom]) | SquareBit[rookTo];
        ClearRotated(rookFrom);
        SetRotated(rookTo);
        PieceOn[rookFrom] = EMPTY;
        PieceOn[rookTo] = ROOK;
    }
    int rights = Board.castleRights;
    if (side == WHITE) {
        if (moving == KING) rights &= ~(WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
        if (moving == ROOK && f == 7) rights &= ~WHITE_KING_SIDE;
        if (moving == ROOK && f == 0) rights &= ~WHITE_QUEEN_SIDE;
        if (captured == ROOK && t == 63) rights &= ~BLACK_KING_SIDE;
        if (captured == ROOK && t == 56) rights &= ~BLACK_QUEEN_SIDE;
    } else {
        if (moving == KING) rights &= ~(BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
        if (moving == ROOK && f == 63) rights &= ~BLACK_KING_SIDE;
        if (moving == ROOK && f == 56) rights &= ~BLACK_QUEEN_SIDE;
        if (captured == ROOK && t == 7) rights &= ~WHITE_KING_SIDE;
        if (captured == ROOK && t == 0) rights &= ~WHITE_QUEEN_SIDE;
    }
    Board.castleRights = static_cast<std::uint16_t>(rights);
    Board.epSquare = static_cast<std::int16_t>(moving == PAWN && std::abs(t - f) == 16 ? (f + t) / 2 : -1);
    Board.sideToMove = static_cast<std::uint16_t>(other);
    UpdateOccupancy();
    record.move = move;
}

bool OwnPieceOn(int side, int sq) {
    return sq >= 0 && sq < 64 && PieceOn[sq] != EMPTY && (Board.sideOccupied[side] & SquareBit[sq]);
}

// A slider of either colour standing behind r as seen from t now bears on t.
void AddHiddenAttacker(int t, int r, Bitboard attackers[2]) {
    const int d = LineDirection[t][r];
    if (d < 0) return;
    const Bitboard beyond = RaySquares[r][d] & Board.Occupied;
    if (!beyond) return;
    const int q = t < r ? FirstSquare(beyond) : LastSquare(beyond);
    const int kind = PieceOn[q];
    if (kind == QUEEN || (kind == BISHOP && d < 4) || (kind == ROOK && d >= 4)) {
        const int side = SideOn(q);
        if (side >= 0) attackers[side] |= SquareBit[q];
    }
}

} // namespace

int FirstSquare(Bitboard b) {
    if (b >> 48) return BitScan16[b >> 48];
    if ((b >> 32) & 0xFFFF) return 16 + BitScan16[(b >> 32) & 0xFFFF];
    if ((b >> 16) & 0xFFFF) return 32 + BitScan16[(b >> 16) & 0xFFFF];
    return 48 + BitScan16[b & 0xFFFF];
}

int CountSquares(Bitboard b) {
    return PopCount16[b >> 48] + PopCount16[(b >> 32) & 0xFFFF] + PopCount16[(b >> 16) & 0xFFFF] +
           PopCount16[b & 0xFFFF];
}

int SideOn(int sq) {
    if (sq < 0 || sq >= 64) return -1;
    if (Board.sideOccupied[WHITE] & SquareBit[sq]) return WHITE;
    if (Board.sideOccupied[BLACK] & SquareBit[sq]) return BLACK;
    return -1;
}

void InitFrontTables() {
    BuildBitTables();
    BuildStepTables();
    BuildSlidingTables();
    ResetFrontBoard();
}

void ClearHistoryRecords() {
    for (GameRecord& record : GameHistory) {
        std::free(record.comment);
        record = GameRecord{};
    }
    HistoryIndex = -1;
}

void ClearFrontBoard() {
    Board = FrontBoard{};
    Board.epSquare = -1;
    for (std::int32_t& kind : PieceOn) kind = EMPTY;
}

void PlacePiece(int side, int kind, int sq) {
    if (side < 0 || side > 1 || kind < PAWN || kind > KING || sq < 0 || sq >= 64) return;
    if (PieceOn[sq] != EMPTY) return;
    Board.pieces[side][kind] |= SquareBit[sq];
    SetRotated(sq);
    PieceOn[sq] = kind;
    UpdateOccupancy();
}

void ResetFrontBoard() {
    ClearFrontBoard();
    const int backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int f = 0; f < 8; ++f) {
        Board.pieces[WHITE][backRank[f]] |= SquareBit[f];
        Board.pieces[WHITE][PAWN] |= SquareBit[8 + f];
        Board.pieces[BLACK][PAWN] |= SquareBit[48 + f];
        Board.pieces[BLACK][backRank[f]] |= SquareBit[56 + f];
    }
    Board.castleRights = 15;
    Board.sideToMove = WHITE;
    Board.kingSquare[WHITE] = 4;
    Board.kingSquare[BLACK] = 60;
    UpdateOccupancy();
    UpdatePieceMap();
    UpdateRotatedBoards();
    ClearHistoryRecords();
    PlyStart[0] = PlyStart[1] = 0;
    FrontFlags |= HashEnabled | NullMoveEnabled;
}

void UpdateOccupancy() {
    for (int side = 0; side < 2; ++side) {
        Bitboard all = 0;
        for (int kind = PAWN; kind <= KING; ++kind) all |= Board.pieces[side][kind];
        Board.sideOccupied[side] = all;
    }
    Board.Occupied = Board.sideOccupied[WHITE] | Board.sideOccupied[BLACK];
}

void UpdatePieceMap() {
    for (int sq = 0; sq < 64; ++sq) {
        PieceOn[sq] = EMPTY;
        for (int side = 0; side < 2; ++side)
            for (int kind = PAWN; kind <= KING; ++kind)
                if (Board.pieces[side][kind] & SquareBit[sq]) PieceOn[sq] = kind;
    }
}

void UpdateRotatedBoards() {
    Board.OccupiedFileMajor = Board.OccupiedDiagA = Board.OccupiedDiagB = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (PieceOn[sq] != EMPTY) SetRotated(sq);
}

bool SetFrontBoardFromFen(const char* fen) {
    ClearFrontBoard();
    ClearHistoryRecords();
    PlyStart[0] = PlyStart[1] = 0;
    if (fen == nullptr) return false;
    const char* p = fen;
    while (*p == ' ') ++p;
    int rank = 7, file = 0;
    int kings[2] = {0, 0};
    for (; *p && *p != ' '; ++p) {
        const char c = *p;
        if (c == '/') {
            if (file != 8 || rank == 0) break;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) break;
        } else {
            const char* letters = "PNBRQKpnbrqk";
            const char* hit = std::strchr(letters, c);
            if (hit == nullptr || file >= 8) break;
            const int index = static_cast<int>(hit - letters);
            const int side = index / 6;
            const int kind = index % 6 + PAWN;
            const int sq = 8 * rank + file;
            if (kind == KING) {
                ++kings[side];
                Board.kingSquare[side] = static_cast<std::uint16_t>(sq);
            }
            PlacePiece(side, kind, sq);
            ++file;
        }
    }
    bool ok = *p == ' ' && rank == 0 && file == 8 && kings[WHITE] == 1 && kings[BLACK] == 1;
    while (ok && *p == ' ') ++p;
    if (ok && (*p == 'w' || *p == 'b') && (p[1] == ' ' || p[1] == '\0')) {
        Board.sideToMove = static_cast<std::uint16_t>(*p == 'b' ? BLACK : WHITE);
        ++p;
    } else {
        ok = false;
    }
    while (ok && *p == ' ') ++p;
    int rights = 0;
    if (ok && *p == '-') {
        ++p;
    } else if (ok) {
        const char* const rightLetters = "KQkq";
        for (; *p && *p != ' '; ++p) {
            const char* hit = std::strchr(rightLetters, *p);
            if (hit == nullptr) {
                ok = false;
                break;
            }
            rights |= 1 << (hit - rightLetters);
        }
    }
    // Rights need the king and the rook at home: castling moves the king from
    // e1 or e8 without looking.
    const int homes[4][2] = {{4, 7}, {4, 0}, {60, 63}, {60, 56}};
    for (int i = 0; i < 4; ++i) {
        const int side = i / 2;
        if (!(Board.pieces[side][KING] & SquareBit[homes[i][0]]) ||
            !(Board.pieces[side][ROOK] & SquareBit[homes[i][1]]))
            rights &= ~(1 << i);
    }
    Board.castleRights = static_cast<std::uint16_t>(rights);
    while (ok && *p == ' ') ++p;
    if (ok && *p == '-') {
        ++p;
    } else if (ok && p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') {
        const int ep = 8 * (p[1] - '1') + (p[0] - 'a');
        p += 2;
        // Kept only when a double step can have left it: the pawn stands
        // beyond it, the square and the one behind it are empty.
        const int side = Board.sideToMove;
        const int pawnSq = side == WHITE ? ep - 8 : ep + 8;
        const int behind = side == WHITE ? ep + 8 : ep - 8;
        if (RankOf(ep) == (side == WHITE ? 5 : 2) && (Board.pieces[1 - side][PAWN] & SquareBit[pawnSq]) &&
            !(Board.Occupied & (SquareBit[ep] | SquareBit[behind])))
            Board.epSquare = static_cast<std::int16_t>(ep);
    } else {
        ok = false;
    }
    if (ok && *p != '\0' && *p != ' ') ok = false;
    if (!ok) {
        ClearFrontBoard();
        return false;
    }
    return true;
}

void GenerateMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const Bitboard empty = ~Board.Occupied;
    AddPieceMoves(side, ~Board.sideOccupied[side]);
    AddPawnSteps(side, empty, true, true);
    AddPawnDoubleSteps(side, empty);
    AddPawnCaptures(side, Board.sideOccupied[1 - side]);
    AddCastling(side);
    EndList(ply);
}

void GenerateQuietMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const Bitboard empty = ~Board.Occupied;
    AddPieceMoves(side, empty);
    AddPawnSteps(side, empty, false, true);
    AddPawnDoubleSteps(side, empty);
    AddCastling(side);
    EndList(ply);
}

void GenerateCaptureMoves(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    AddPieceMoves(side, Board.sideOccupied[1 - side]);
    AddPawnSteps(side, ~Board.Occupied, true, false);
    AddPawnCaptures(side, Board.sideOccupied[1 - side]);
    EndList(ply);
}

void GenerateEvasions(int ply) {
    if (!BeginList(ply)) return;
    const int side = Board.sideToMove;
    const int other = 1 - side;
    const int k = Board.kingSquare[side];
    const Bitboard checkers = AttackersOf(k, other);
    if (checkers) {
        if (CountSquares(checkers) == 1) {
            const int z = FirstSquare(checkers);
            // Capture the checker.
            for (Bitboard from = AttackersOf(z, side) & SquareClear[k]; from;) {
                const int f = FirstSquare(from);
                from &= SquareClear[f];
                if (IsPinned(f, side)) continue;
                if (PieceOn[f] == PAWN)
                    AddPawnMoveTo(f, z);
                else
                    AddMove(MakeMove(f, z));
            }
            // Take the double-stepped checking pawn en passant.
            const int ep = Board.epSquare;
            if (ep >= 0 && z == (side == WHITE ? ep - 8 : ep + 8)) {
                Bitboard from = StepTargets[PawnKindBySide[other]][ep] & Board.pieces[side][PAWN];
                while (from) {
                    const int f = FirstSquare(from);
                    from &= SquareClear[f];
                    if (!IsPinned(f, side)) AddMove(MakeMove(f, ep) | EN_PASSANT_FLAG);
                }
            }
            // Block a sliding checker.
            const int checker = PieceOn[z];
            if (checker == BISHOP || checker == ROOK || checker == QUEEN) {
                for (Bitboard between = PathTo[k][z] & SquareClear[z]; between;) {
                    const int v = FirstSquare(between);
                    between &= SquareClear[v];
                    Bitboard candidates =
                        AttackersOf(v, side) & ~Board.pieces[side][PAWN] & ~Board.pieces[side][KING];
                    const int oneBack = side == WHITE ? v - 8 : v + 8;
                    const int twoBack = side == WHITE ? v - 16 : v + 16;
                    if (side == WHITE ? RankOf(v) >= 2 : RankOf(v) <= 5) {
                        if (Board.pieces[side][PAWN] & SquareBit[oneBack]) candidates |= SquareBit[oneBack];
                    }
                    if (RankOf(v) == (side == WHITE ? 3 : 4) && !(Board.Occupied & SquareBit[oneBack]) &&
                        (Board.pieces[side][PAWN] & SquareBit[twoBack]))
                        candidates |= SquareBit[twoBack];
                    while (candidates) {
                        const int f = FirstSquare(candidates);
                        candidates &= SquareClear[f];
                        if (IsPinned(f, side)) continue;
                        if (PieceOn[f] == PAWN)
                            AddPawnMoveTo(f, v);
                        else
                            AddMove(MakeMove(f, v));
                    }
                }
            }
        }
        // Step the king away, never back along a sliding checker's line.
        Bitboard targets = StepTargets[KING][k] & ~Board.sideOccupied[side];
        for (Bitboard c = checkers; c;) {
            const int z = FirstSquare(c);
            c &= SquareClear[z];
            const int kind = PieceOn[z];
            if (kind == BISHOP || kind == ROOK || kind == QUEEN) targets &= ~RaySquares[z][LineDirection[z][k]];
        }
        while (targets) {
            const int t = FirstSquare(targets);
            targets &= SquareClear[t];
            if (!SquareAttacked(t, other)) AddMove(MakeMove(k, t));
        }
    }
    EndList(ply);
}

void RemoveIllegalMoves(int ply) {
    if (ply < 0 || ply >= PLY_LEVELS - 1) return;
    int i = PlyStart[ply];
    while (i < PlyStart[ply + 1]) {
        const int side = Board.sideToMove;
        FrontMove move = MoveStack[i];
        bool exposed = true; // a move that cannot be tried is not kept
        if (ApplyTrialMove(side, move)) {
            exposed = SquareAttacked(Board.kingSquare[side], 1 - side);
            RetractMove(1 - side, move);
        }
        if (exposed) {
            MoveStack[i] = MoveStack[--PlyStart[ply + 1]];
            --GeneratedCount;
        } else {
            ++i;
        }
    }
}

bool ApplyMove(int side, FrontMove& move) {
    if (HistoryIndex + 1 >= MAX_HISTORY) return false;
    if (side != WHITE && side != BLACK) return false;
    if (!OwnPieceOn(side, MoveFrom(move))) return false;
    ApplyCore(side, move);
    return true;
}

bool ApplyTrialMove(int side, FrontMove& move) {
    if (HistoryIndex + 1 > MAX_HISTORY) return false;
    if (side != WHITE && side != BLACK) return false;
    if (!OwnPieceOn(side, MoveFrom(move))) return false;
    ApplyCore(side, move);
    return true;
}

void RetractMove(int side, FrontMove /*move*/) {
    if (HistoryIndex < 0) return;
    // The record holds the word exactly as it was played.
    const GameRecord& record = GameHistory[HistoryIndex];
    const FrontMove move = record.move;
    const int mover = 1 - side;
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int promotion = MovePromotion(move);
    const int captured = MoveCaptured(move);
    const int moving = promotion != 0 ? PAWN : PieceOn[t];
    const Bitboard fromBit = SquareBit[f];
    const Bitboard toBit = SquareBit[t];

    Board.pieces[mover][PieceOn[t]] &= ~toBit;
    Board.pieces[mover][moving] |= fromBit;
    PieceOn[f] = moving;
    PieceOn[t] = EMPTY;
    SetRotated(f);
    ClearRotated(t);
    if (captured != EMPTY) {
        Board.pieces[side][captured] |= toBit;
        PieceOn[t] = captured;
        SetRotated(t);
    }
    if (moving == KING) Board.kingSquare[mover] = static_cast<std::uint16_t>(f);
    Board.epSquare = record.previousEpSquare;
    Board.castleRights = record.previousCastleRights;
    if (move & EN_PASSANT_FLAG) {
        const int victim = mover == WHITE ? Board.epSquare - 8 : Board.epSquare + 8;
        Board.pieces[side][PAWN] |= SquareBit[victim];
        PieceOn[victim] = PAWN;
        SetRotated(victim);
    }
    if (move & CASTLE_FLAG) {
        const int rookFrom = (t & 4) ? t + 1 : t - 2;
        const int rookTo = (t & 4) ? t - 1 : t + 1;
        Board.pieces[mover][ROOK] = (Board.pieces[mover][ROOK] & SquareClear[rookTo]) | SquareBit[rookFrom];
        ClearRotated(rookTo);
        SetRotated(rookFrom);
        PieceOn[rookTo] = EMPTY;
        PieceOn[rookFrom] = ROOK;
    }
    --HistoryIndex;
    Board.sideToMove = static_cast<std::uint16_t>(mover);
    UpdateOccupancy();
}

bool SquareAttacked(int sq, int side) {
    const Bitboard* own = Board.pieces[side];
    if (StepTargets[KNIGHT][sq] & own[KNIGHT]) return true;
    if (StepTargets[KING][sq] & own[KING]) return true;
    if (StepTargets[PawnKindBySide[1 - side]][sq] & own[PAWN]) return true;
    if (BishopAttacks(sq) & (own[BISHOP] | own[QUEEN])) return true;
    if (RookAttacks(sq) & (own[ROOK] | own[QUEEN])) return true;
    return false;
}

Bitboard AttackersOf(int sq, int side) {
    const Bitboard* own = Board.pieces[side];
    return (StepTargets[KNIGHT][sq] & own[KNIGHT]) | (StepTargets[KING][sq] & own[KING]) |
           (StepTargets[PawnKindBySide[1 - side]][sq] & own[PAWN]) |
           (BishopAttacks(sq) & (own[BISHOP] | own[QUEEN])) | (RookAttacks(sq) & (own[ROOK] | own[QUEEN]));
}

bool IsPinned(int sq, int side) {
    const int k = Board.kingSquare[side];
    const int d = LineDirection[k][sq];
    if (d < 0) return false;
    if (PathTo[k][sq] & SquareClear[sq] & Board.Occupied) return false;
    const Bitboard beyond = RaySquares[k][d] & ~PathTo[k][sq] & Board.Occupied;
    if (!beyond) return false;
    const int q = sq > k ? FirstSquare(beyond) : LastSquare(beyond);
    const int other = 1 - side;
    if (!(Board.sideOccupied[other] & SquareBit[q])) return false;
    const int kind = PieceOn[q];
    return kind == QUEEN || (kind == BISHOP && d < 4) || (kind == ROOK && d >= 4);
}

bool InCheck() {
    const int side = Board.sideToMove;
    return SquareAttacked(Board.kingSquare[side], 1 - side);
}

int ExchangeValue(FrontMove move) {
    const int f = MoveFrom(move);
    const int t = MoveTo(move);
    const int mover = SideOn(f);
    if (mover < 0) return 0;
    const int opponent = 1 - mover;
    Bitboard attackers[2];
    attackers[mover] = AttackersOf(t, mover) & SquareClear[f];
    attackers[opponent] = AttackersOf(t, opponent);
    const int moving = PieceOn[f];
    if (moving == PAWN || moving == BISHOP || moving == ROOK || moving == QUEEN)
        AddHiddenAttacker(t, f, attackers);

    const int promotion = MovePromotion(move);
    int gains[40];
    gains[0] = promotion != 0 ? PieceValue[promotion] - 100
               : (move & EN_PASSANT_FLAG) ? 100
                                          : PieceValue[PieceOn[t]];
    int atRisk = promotion != 0 ? -PieceValue[promotion] : -PieceValue[moving];
    int n = 1;
    int toCapture = opponent;
    while (attackers[toCapture] && n < 40) {
        int kind = PAWN;
        Bitboard candidates = 0;
        for (; kind <= KING; ++kind) {
            candidates = attackers[toCapture] & Board.pieces[toCapture][kind];
            if (candidates) break;
        }
        if (!candidates) break;
        const int sq = FirstSquare(candidates);
        attackers[toCapture] &= SquareClear[sq];
        if (kind == PAWN || kind == BISHOP || kind == ROOK || kind == QUEEN) AddHiddenAttacker(t, sq, attackers);
        gains[n] = gains[n - 1] + atRisk;
        ++n;
        atRisk = toCapture == opponent ? PieceValue[kind] : -PieceValue[kind];
        toCapture = 1 - toCapture;
    }
    for (int i = n - 1; i >= 1; --i) {
        if (i & 1)
            gains[i - 1] = gains[i - 1] < gains[i] ? gains[i - 1] : gains[i];
        else
            gains[i - 1] = gains[i - 1] > gains[i] ? gains[i - 1] : gains[i];
    }
    return gains[0];
}

} // namespace frontend

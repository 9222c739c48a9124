/*
 * Fills, in one start-up pass, the lookup tables that turn attack generation into array reads, and
 * scans and counts bitboards with them. Single-square bits come first, then steps, rays and paths
 * walked on a padded board, then slider targets for each occupancy pattern of a line. A slider
 * lookup shifts an occupancy board right by the square's shift, masks the line's bits and uses the
 * result as the pattern. Files and diagonals need their own rotated boards, in which each line's
 * squares are adjacent bits.
 */
#include "frontend/board_tables.h"

namespace frontend {

Bitboard SquareBit[64];
Bitboard StepTargets[8][64];
// Indexed by piece kind from EMPTY to KING; BLACK_PAWN_STEP (7) is a step kind only and lies past
// the end.
const std::int32_t PieceValue[7] = {0, 100, 350, 350, 550, 1100, 2000};

Bitboard SquareClear[64];
Bitboard RaySquares[64][8];
Bitboard PathTo[64][64];
std::int8_t LineDirection[64][64];
Bitboard RankMask[8];
Bitboard FileMask[8];
Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard DiagAAttacks[64][256];
Bitboard DiagBAttacks[64][256];
Bitboard FileMajorBit[64];
Bitboard DiagABit[64];
Bitboard DiagBBit[64];
int RankShift[64];
int FileShift[64];
int DiagAShift[64];
int DiagBShift[64];
int DiagAMask[64];
int DiagBMask[64];

namespace {

std::uint8_t BitScan16[65536];
std::uint8_t PopCount16[65536];

void BuildBitTables() {
    for (int sq = 0; sq < 64; ++sq) {
        SquareBit[sq] = Bitboard{1} << (63 - sq);
        SquareClear[sq] = ~SquareBit[sq];
    }
    // No bit is set, so the scan gives 16, one past the last valid index; FirstSquare of an empty
    // board therefore returns 48 + 16 = 64, which must not index a table.
    BitScan16[0] = 16;
    PopCount16[0] = 0;
    for (int v = 1; v < 65536; ++v) {
        // Positions count from the top bit, matching square order: 0x8000 gives 0 and 1 gives 15.
        int n = 15;
        while ((v >> (15 - n)) > 1)
            --n;
        BitScan16[v] = static_cast<std::uint8_t>(n);
        // Relies on ascending v: the entry for v >> 1 is already filled.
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
    for (int i = 0; i < 120; ++i)
        mailbox[i] = -1;
    for (int sq = 0; sq < 64; ++sq) {
        toMailbox[sq] = (RankOf(sq) + 2) * 10 + FileOf(sq) + 1;
        mailbox[toMailbox[sq]] = sq;
    }
    struct StepKind {
        int count;
        int offsets[8];
        bool slides;
    };
    // Row order must match the piece kinds, since the row number becomes the first index of
    // StepTargets.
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
                // The border stops every walk: a step off the side lands in column 0 or 9, and
                // even a knight's jump from a1 (21 - 21 = 0) or h8 (98 + 21 = 119) stays inside
                // the array.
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
                // Stored while the path is still growing, so it ends at sq.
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
                // The blocker is added before the stop, whatever its colour, so callers must mask
                // out their own pieces. For a1 on rank 1 with pattern 0x90 (a1 and d1), the
                // targets are b1, c1 and d1.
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
        for (int f = 0; f < 8; ++f)
            line[f] = 8 * r + f;
        BuildLineTable(RankAttacks, line, 8);
    }
    for (int f = 0; f < 8; ++f) {
        for (int r = 0; r < 8; ++r)
            line[r] = 8 * r + f;
        BuildLineTable(FileAttacks, line, 8);
    }
    for (int sq = 0; sq < 64; ++sq) {
        RankShift[sq] = 56 - 8 * RankOf(sq);
        FileShift[sq] = 8 * FileOf(sq);
        // Files are laid out from h down to a, rank 1 highest in each byte. e4 gets bit 36; its
        // shift of 32 brings that to bit 4.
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
            // Brings the line's last square to bit 0. The g1-h2 diagonal has start 1 and n 2, so
            // bits 62 and 61 shift by 61 to bits 1 and 0.
            DiagAShift[line[j]] = 64 - start - n;
            // Diagonals shorter than 8 fill only 1 << n patterns; the mask drops neighbouring
            // diagonals' bits and keeps the index in that range.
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

int LastSquare(Bitboard b) {
    // The and with the two's complement keeps only the lowest set bit, which is the
    // highest-numbered square.
    return FirstSquare(b & (~b + 1));
}

void BuildFrontTables() {
    // Must run first: the other two builders combine SquareBit entries, which are still zero
    // before this.
    BuildBitTables();
    BuildStepTables();
    BuildSlidingTables();
}

} // namespace frontend

// Pawn structure: the skeleton score (doubled, isolated, backward, candidate
// pawns), the passed-pawn files and two facts for the draw rules, cached per
// pawn key; and the dynamic scoring of passed pawns, redone every evaluation
// because it depends on kings and pieces.
//
// Pawn table: a fixed array of PawnRecord indexed by the low half of the
// pawn key; an entry is valid when its lock equals the key's upper half. A
// miss overwrites the slot unconditionally.
#pragma once

#include <cstdint>

namespace engine {

struct EngineBoard;

// Cached analysis of one pawn structure. Colour-indexed fields: [0] White,
// [1] Black.
struct PawnRecord {
    uint32_t lock;   // upper half of the pawn key
    int16_t opening; // skeleton score, White-positive, weighted
    int16_t endgame;
    uint8_t flags[2];          // PAWN_ON_SECOND_RANK when the colour has one
    uint8_t passed_files[2];   // bit (file cell index - 4) per passed-pawn file
    uint8_t lone_file_pawn[2]; // relative row * 16 + file cell of the front pawn
                               // when all pawns share one file, else 0
};

// PawnRecord::flags value: the colour still has a pawn on its own second rank.
constexpr uint8_t PAWN_ON_SECOND_RANK = 1;

// Builds the rank bit-set tables; called once at engine thread start.
void init_pawn_bit_tables();

// Allocates the pawn table on first use, empties it and stores the "Pawn
// Structure" weight. Fatal when memory runs out.
void pawn_table_init(int pawn_structure_percent);

// This thread's own pawn table (each search thread has one): allocated on
// first use and emptied; detach frees it.
void pawn_table_attach();
void pawn_table_detach();

// Analyses the board's pawns from scratch without touching the table.
PawnRecord pawn_compute(const EngineBoard& board);

// The pawn record of the board: the cached one on a lock match, else a fresh
// analysis stored into its slot.
PawnRecord pawn_probe(const EngineBoard& board);

// Reads and hits of pawn_probe since pawn_table_init.
uint64_t pawn_table_reads();
uint64_t pawn_table_hits();

// lo + (hi - lo) scaled by the advancement of relative rank row r (4..11).
int interpolate_by_rank(int lo, int hi, int row);

// Adds the passed-pawn terms of both colours to opening[colour] and
// endgame[colour] (unweighted; the caller applies "Passed Pawns").
void evaluate_passed_pawns(const EngineBoard& board, const PawnRecord& pawns, int opening[2],
                           int endgame[2]);

} // namespace engine

// Material analysis: from the counts of men, the material score, the game
// phase, per-colour scale factors and draw-rule flags, and a recognizer code
// naming small endgames; cached per material key. Also the endgame
// recognizers: the heuristic draw rules that scale the evaluation, and the
// exact draws the searches return at once.
//
// Material table: a fixed array of MaterialRecord indexed by the low half of
// the material key; an entry is valid when its lock equals the upper half. A
// miss overwrites the slot.
#pragma once

#include <cstdint>

namespace engine {

struct EngineBoard;
struct PawnRecord;

// Cached analysis of one material balance. Colour-indexed fields: [0] White,
// [1] Black.
struct MaterialRecord {
    uint32_t lock;           // upper half of the material key
    uint8_t recognizer;      // RECOGNIZER_* code, White's material named first
    uint8_t flags;           // MATERIAL_* bits
    uint8_t colour_flags[2]; // COLOUR_* bits
    uint8_t scale[2];        // sixteenths of the evaluation each side keeps
                             // when ahead: 16 full, 8 half, 0 draw
    int16_t phase;           // 0 with all pieces on the board, 256 with none
    int16_t opening;         // White-positive, weighted by "Material"
    int16_t endgame;
};

// MaterialRecord::flags bits.
constexpr uint8_t MATERIAL_RECOGNIZABLE = 1;     // recognized_draw may decide
constexpr uint8_t MATERIAL_OPPOSITE_BISHOPS = 2; // one bishop each, pawns only

// MaterialRecord::colour_flags bits, for the colour they are stored under.
constexpr uint8_t COLOUR_BISHOPS_AND_PAWNS = 1; // has pawns, else only bishops
constexpr uint8_t COLOUR_BISHOP_PAWNS = 2;      // pawns and at most a bishop v pieces
constexpr uint8_t COLOUR_KNIGHT_PAWN = 4;       // exactly knight and pawn v pieces
constexpr uint8_t COLOUR_KING_IN_DANGER = 8;    // other side has queen + another piece

// Recognizer codes (White's men named first).
enum RecognizerCode : uint8_t {
    RECOGNIZER_NONE = 0,
    RECOGNIZER_K_K = 1,
    RECOGNIZER_KB_K = 2,
    RECOGNIZER_K_KB = 3,
    RECOGNIZER_KN_K = 4,
    RECOGNIZER_K_KN = 5,
    RECOGNIZER_KP_K = 6,
    RECOGNIZER_K_KP = 7,
    RECOGNIZER_KQ_KQ = 8,
    RECOGNIZER_KQ_KP = 9,
    RECOGNIZER_KP_KQ = 10,
    RECOGNIZER_KR_KR = 11,
    RECOGNIZER_KR_KP = 12,
    RECOGNIZER_KP_KR = 13,
    RECOGNIZER_KB_KB = 14,
    RECOGNIZER_KB_KP = 15,
    RECOGNIZER_KP_KB = 16,
    RECOGNIZER_KBP_K = 17,
    RECOGNIZER_K_KBP = 18,
    RECOGNIZER_KN_KN = 19,
    RECOGNIZER_KN_KP = 20,
    RECOGNIZER_KP_KN = 21,
    RECOGNIZER_KNP_K = 22,
    RECOGNIZER_K_KNP = 23,
    RECOGNIZER_KRP_KR = 24,
    RECOGNIZER_KR_KRP = 25,
    RECOGNIZER_KBP_KB = 26,
    RECOGNIZER_KB_KBP = 27,
};

// Allocates the material table on first use, empties it and stores the
// "Material" weight. Fatal when memory runs out.
void material_table_init(int material_percent);

// This thread's own material table (each search thread has one): allocated
// on first use and emptied; detach frees it.
void material_table_attach();
void material_table_detach();

// Analyses the board's material from scratch without touching the table.
MaterialRecord material_compute(const EngineBoard& board);

// The material record of the board: cached on a lock match, else computed
// and stored into its slot.
MaterialRecord material_probe(const EngineBoard& board);

// Lowers scale[0] (White) and scale[1] (Black) by the heuristic draw rules;
// used by the evaluation only.
void apply_draw_rules(const EngineBoard& board, const MaterialRecord& material,
                      const PawnRecord& pawns, int scale[2]);

// Whether the position is a known draw that the searches score 0 at once.
bool recognized_draw(const EngineBoard& board);

} // namespace engine

// Chess960 castling cases and FEN castling fields, shared by the tests of
// the engine's, the adapter's and the front end's boards (the expected
// results were taken from an independent Chess960 move generator).
#pragma once

#include <string>

namespace test_support {

// The name of a test of the tables: its row's name.
struct Chess960RowName {
    template <class ParamInfo> std::string operator()(const ParamInfo& info) const {
        return info.param.name;
    }
};

struct Chess960Castling {
    const char* name;
    const char* fen;
    const char* king_takes_rook; // the castling in coordinate text
    const char* san;             // "O-O" or "O-O-O"
    bool legal;
    const char* after; // first four FEN fields after it (castling by rook file); "" when refused
};

inline const Chess960Castling CHESS960_CASTLINGS[] = {
    {"WhiteKingSideKingAndRookSwap", "4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1g1", "O-O", true,
     "4k3/8/8/8/8/8/8/1R3RK1 b - -"},
    {"WhiteQueenSideFromAfar", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1b1", "O-O-O", true,
     "1r2k1r1/8/8/8/8/8/8/2KR2R1 b gb -"},
    {"BlackKingAlreadyOnItsTarget", "1r4kr/8/8/8/8/8/8/1R4KR b HBhb - 0 1", "g8h8", "O-O", true,
     "1r3rk1/8/8/8/8/8/8/1R4KR w HB -"},
    {"BlackRookAlreadyOnItsTarget", "3rk2r/8/8/8/8/8/8/4K3 b hd - 0 1", "e8d8", "O-O-O", true,
     "2kr3r/8/8/8/8/8/8/4K3 w - -"},
    {"WhiteRookAlreadyOnItsTarget", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "O-O", true,
     "4k3/8/8/8/8/8/8/5RK1 b - -"},
    {"BlackQueenSideKingOnB", "rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "b8a8", "O-O-O", true,
     "2kr3r/8/8/8/8/8/8/RK5R w HA -"},
    {"OutermostRooksByKQkq", "1r4kr/8/8/8/8/8/8/1R4KR b KQkq - 0 1", "g8h8", "O-O", true,
     "1r3rk1/8/8/8/8/8/8/1R4KR w HB -"},
    {"ThroughAnAttackedSquare", "4k3/4r3/8/8/8/8/8/1K5R w H - 0 1", "b1h1", "O-O", false, ""},
    {"IntoCheck", "4k3/6r1/8/8/8/8/8/1K5R w H - 0 1", "b1h1", "O-O", false, ""},
    {"IntoCheckOnceTheRookHasMoved", "4k3/8/8/8/8/8/8/rR4K1 w B - 0 1", "g1b1", "O-O-O", false, ""},
    {"OutOfCheck", "1r2k3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", "O-O", false, ""},
    {"ThroughAnOwnPiece", "4k3/8/8/8/8/8/8/1RN3K1 w B - 0 1", "g1b1", "O-O-O", false, ""},
    {"OntoAnEnemyPiece", "4k3/8/8/8/8/8/8/1R1n2K1 w B - 0 1", "g1b1", "O-O-O", false, ""},
    {"OutermostRookBlockedByTheInnerOne", "4k3/8/8/8/8/8/8/R1R1K3 w Q - 0 1", "e1a1", "O-O-O",
     false, ""},
    {"InnerRookByItsFile", "4k3/8/8/8/8/8/8/R1R1K3 w C - 0 1", "e1c1", "O-O-O", true,
     "4k3/8/8/8/8/8/8/R1KR4 b - -"},
};

// A castling field as read, and as written back (by rook file).
struct Chess960Field {
    const char* name;
    const char* fen;
    const char* written; // the castling field written
};

inline const Chess960Field CHESS960_FIELDS[] = {
    {"KQkqNameTheOutermostRooks", "nrbbnqkr/pppppppp/8/8/8/8/PPPPPPPP/NRBBNQKR w KQkq - 0 1",
     "HBhb"},
    {"FileLettersInAnyOrder", "nrbbnqkr/pppppppp/8/8/8/8/PPPPPPPP/NRBBNQKR w bBhH - 0 1", "HBhb"},
    {"QNamesTheOutermostRook", "4k3/8/8/8/8/8/8/R1R1K3 w Q - 0 1", "A"},
    {"AFileNamesTheInnerRook", "4k3/8/8/8/8/8/8/R1R1K3 w C - 0 1", "C"},
    {"StandardSquaresInBothForms", "r3k2r/8/8/8/8/8/8/R3K2R w HAq - 0 1", "HAa"},
    {"ARightWithoutItsRookIsDropped", "4k3/8/8/8/8/8/8/4K3 w K - 0 1", "-"},
};

} // namespace test_support

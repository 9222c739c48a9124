// Shared set-up of the evaluation tests: engine tables at chosen weights,
// positions from the data files, and mirrored FEN texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board.h"
#include "engine/evaluation.h"
#include "engine/material.h"
#include "engine/pawns.h"
#include "engine/uci_loop.h"

namespace eval_fixtures {

// Percentages of "Material", "Piece Activity", "King Safety", "Pawn
// Structure" and "Passed Pawns".
struct Weights {
    int material = 100, activity = 100, king = 100, structure = 100, passed = 100;
};

// Builds the fixed tables once, then (re)initialises the weighted tables and
// empties the pawn and material tables. Boards must be set up afterwards.
inline void init_engine(const Weights& w = Weights{}) {
    static bool built = false;
    if (!built) {
        engine::engine_build_tables();
        built = true;
    }
    engine::pawn_table_init(w.structure);
    engine::material_table_init(w.material);
    engine::init_psq_tables(w.activity, w.king, w.structure);
    engine::init_eval_constants(w.activity, w.king, w.passed);
}

inline engine::EngineBoard board_of(const std::string& fen) {
    engine::EngineBoard board;
    engine::board_from_fen(board, fen.c_str());
    return board;
}

// The FEN fields of every line of an EPD or perft file of the repository's
// data directory (four-field EPD records get a clock of 0).
inline std::vector<std::string> load_fens(const std::string& name) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(QUARN_TEST_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string field[6];
        int count = 0;
        while (count < 6 && words >> field[count]) {
            if (field[count][0] == ';') break;
            count++;
        }
        if (count < 4) continue;
        const bool has_clock = count >= 5 && std::isdigit(static_cast<unsigned char>(field[4][0]));
        fens.push_back(field[0] + " " + field[1] + " " + field[2] + " " + field[3] + " " +
                       (has_clock ? field[4] : "0") + " 1");
    }
    return fens;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Placement rows expanded to eight characters each ('.' for empty), rank 8 first.
inline std::vector<std::string> expand_rows(const std::string& placement) {
    std::vector<std::string> rows;
    for (const std::string& row : split(placement, '/')) {
        std::string cells;
        for (char c : row) {
            if (std::isdigit(static_cast<unsigned char>(c)))
                cells.append(static_cast<size_t>(c - '0'), '.');
            else
                cells.push_back(c);
        }
        rows.push_back(cells);
    }
    return rows;
}

inline std::string compress_rows(const std::vector<std::string>& rows) {
    std::string placement;
    for (size_t r = 0; r < rows.size(); r++) {
        if (r > 0) placement += '/';
        int empty = 0;
        for (char c : rows[r]) {
            if (c == '.') {
                empty++;
                continue;
            }
            if (empty > 0) placement += static_cast<char>('0' + empty);
            empty = 0;
            placement += c;
        }
        if (empty > 0) placement += static_cast<char>('0' + empty);
    }
    return placement;
}

// The same position with colours exchanged: ranks reversed, men of the other
// colour, the other side to move, castling rights and en passant mirrored.
inline std::string colour_mirror(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, clock, number;
    in >> placement >> side >> castling >> ep >> clock >> number;
    std::vector<std::string> rows = expand_rows(placement);
    std::reverse(rows.begin(), rows.end());
    for (std::string& row : rows)
        for (char& c : row)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
    std::string rights;
    for (char wanted : std::string("KQkq")) {
        const char source = std::isupper(static_cast<unsigned char>(wanted))
                                ? static_cast<char>(std::tolower(wanted))
                                : static_cast<char>(std::toupper(wanted));
        if (castling.find(source) != std::string::npos) rights += wanted;
    }
    if (rights.empty()) rights = "-";
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    return compress_rows(rows) + " " + (side == "w" ? "b" : "w") + " " + rights + " " + ep + " " +
           clock + " 1";
}

// The same position reflected from the a-file to the h-file, without
// castling rights (which have no mirror image).
inline std::string file_mirror(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, clock, number;
    in >> placement >> side >> castling >> ep >> clock >> number;
    std::vector<std::string> rows = expand_rows(placement);
    for (std::string& row : rows)
        std::reverse(row.begin(), row.end());
    if (ep != "-") ep[0] = static_cast<char>('h' - (ep[0] - 'a'));
    return compress_rows(rows) + " " + side + " - " + ep + " " + clock + " 1";
}

// The FEN with its castling field replaced by "-".
inline std::string without_castling(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, clock, number;
    in >> placement >> side >> castling >> ep >> clock >> number;
    return placement + " " + side + " - " + ep + " " + clock + " 1";
}

} // namespace eval_fixtures

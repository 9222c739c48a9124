/*
 * Keeps the front end's one position in several parallel forms: bitboards by side and kind,
 * occupancy sums, three rotated boards and a kind-per-square map. Setup starts from
 * ClearFrontBoard and then either writes the piece bitboards directly and recomputes the rest, as
 * the start position does, or places men one at a time, which keeps all the forms in step. FEN
 * reading fills placement first, because castling letters and the en-passant square are judged
 * against the men already standing. FEN writing reads the square map and the castling homes back
 * into text.
 */
#include "frontend/board.h"

#include <cstdlib>
#include <cstring>

#include "frontend/flags.h"
#include "frontend/pgn_tags.h"

namespace frontend {

FrontBoard Board;
std::int32_t PieceOn[64];
GameRecord GameHistory[MAX_HISTORY + 1];
int HistoryIndex = -1;

void SetFrontChess960(bool on) {
    Board.chess960 = on;
}

// Rook homes follow the castling-right bit order K, Q, k, q: h1 = 7, a1 = 0, h8 = 63, a8 = 56.
void SetStandardCastleHomes() {
    Board.kingHome[WHITE] = 4;
    Board.kingHome[BLACK] = 60;
    const std::int16_t rooks[4] = {7, 0, 63, 56};
    for (int i = 0; i < 4; ++i)
        Board.rookHome[i] = rooks[i];
}

int TextDestination(FrontMove move) {
    const int to = MoveTo(move);
    if (!(move & CASTLE_FLAG) || !Board.chess960) return to;
    // The king's destination alone identifies the right: g8 = 62 is not below 8, so Black, and
    // file 6 means the king side, giving index 2. Without a rook home the king's own destination
    // is used.
    const int right = 2 * (to < 8 ? WHITE : BLACK) + (FileOf(to) == 6 ? 0 : 1);
    return Board.rookHome[right] >= 0 ? Board.rookHome[right] : to;
}

int CastlingLetterRight(char letter) {
    const char* const rightLetters = "KQkq";
    // strchr also matches the terminator, so a zero letter has to be kept out or it would yield
    // index 4.
    const char* hit = letter != '\0' ? std::strchr(rightLetters, letter) : nullptr;
    if (!Board.chess960) return hit != nullptr ? static_cast<int>(hit - rightLetters) : -1;
    const bool white = letter >= 'A' && letter <= 'Z';
    const char lower = white ? static_cast<char>(letter - 'A' + 'a') : letter;
    if (lower != 'k' && lower != 'q' && (lower < 'a' || lower > 'h')) return -1;
    const int side = white ? WHITE : BLACK;
    const int back = side == WHITE ? 0 : 56;
    const Bitboard kings = Board.pieces[side][KING];
    const Bitboard rooks = Board.pieces[side][ROOK];
    int kingFile = -1;
    for (int file = 0; file < 8; ++file)
        if (kings & SquareBit[back + file]) kingFile = file;
    int rookFile = -1;
    if (kingFile >= 0 && lower == 'k') {
        // Scanning from the board edge towards the king stops at the outermost rook, and never
        // passes the king to take one from the other wing.
        for (int file = 7; file > kingFile && rookFile < 0; --file)
            if (rooks & SquareBit[back + file]) rookFile = file;
    } else if (kingFile >= 0 && lower == 'q') {
        for (int file = 0; file < kingFile && rookFile < 0; ++file)
            if (rooks & SquareBit[back + file]) rookFile = file;
    } else if (kingFile >= 0 && lower - 'a' != kingFile &&
               (rooks & SquareBit[back + lower - 'a'])) {
        rookFile = lower - 'a';
    }
    // without its men the right gets no homes, so that the home test drops it
    const bool kingSide = lower == 'k' || (lower != 'q' && lower - 'a' > kingFile);
    // With White's king on e1 and a rook on h1, letter H gives file 7 > 4, so the king side: right
    // 0, king home 4, rook home 7. If the rook is missing the index is still returned, so the
    // letter counts as valid while the right itself is lost.
    const int right = 2 * side + (kingSide ? 0 : 1);
    if (rookFile < 0) {
        Board.rookHome[right] = -1;
        return right;
    }
    Board.kingHome[side] = static_cast<std::int16_t>(back + kingFile);
    Board.rookHome[right] = static_cast<std::int16_t>(back + rookFile);
    return right;
}

BoardCopy CopyBoard() {
    BoardCopy copy;
    copy.board = Board;
    std::memcpy(copy.pieceOn, PieceOn, sizeof copy.pieceOn);
    return copy;
}

// The current variant flag is saved around the assignment because the copied record carries the
// flag from the time of the copy.
void RestoreBoard(const BoardCopy& copy) {
    const bool chess960 = Board.chess960;
    Board = copy.board;
    Board.chess960 = chess960;
    std::memcpy(PieceOn, copy.pieceOn, sizeof PieceOn);
}

int SideOn(int sq) {
    if (sq < 0 || sq >= 64) return -1;
    if (Board.sideOccupied[WHITE] & SquareBit[sq]) return WHITE;
    if (Board.sideOccupied[BLACK] & SquareBit[sq]) return BLACK;
    return -1;
}

// The tables come first: resetting the board already reads SquareBit and the rotated-board bits.
void InitFrontTables() {
    BuildFrontTables();
    ResetFrontBoard();
}

void ClearHistoryRecords() {
    for (GameRecord& record : GameHistory) {
        // The comment must be freed before the record is overwritten, which would lose the only
        // pointer held here; free accepts null for records without one.
        std::free(record.comment);
        record = GameRecord{};
    }
    HistoryIndex = -1;
}

void ClearFrontBoard() {
    const bool chess960 = Board.chess960;
    Board = FrontBoard{};
    Board.chess960 = chess960;
    // Zeroing the record leaves 0 here, which is a real square (a1), so "none" has to be set
    // explicitly. The castling homes need the same treatment.
    Board.epSquare = -1;
    SetStandardCastleHomes();
    for (std::int32_t& kind : PieceOn)
        kind = EMPTY;
}

// Arguments out of range and occupied squares are ignored without a report. The king's square is
// not recorded here; a caller placing a king sets kingSquare itself.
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
    // All four right bits, 1 + 2 + 4 + 8.
    Board.castleRights = 15;
    Board.sideToMove = WHITE;
    Board.kingSquare[WHITE] = 4;
    Board.kingSquare[BLACK] = 60;
    UpdateOccupancy();
    // The map must be rebuilt before the rotated boards, which are derived from it and not from
    // the bitboards.
    UpdatePieceMap();
    UpdateRotatedBoards();
    ClearHistoryRecords();
    ClearPgnTags();
    PlyStart[0] = PlyStart[1] = 0;
    FrontFlags |= HashEnabled | NullMoveEnabled;
}

void UpdateOccupancy() {
    for (int side = 0; side < 2; ++side) {
        Bitboard all = 0;
        for (int kind = PAWN; kind <= KING; ++kind)
            all |= Board.pieces[side][kind];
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

// The old position and history are gone even when the text is refused, so a caller wanting the
// position back must take CopyBoard first. PGN tags and flags are left alone, unlike in
// ResetFrontBoard.
bool SetFrontBoardFromFen(const char* fen) {
    ClearFrontBoard();
    ClearHistoryRecords();
    PlyStart[0] = PlyStart[1] = 0;
    if (fen == nullptr) return false;
    const char* p = fen;
    while (*p == ' ')
        ++p;
    int rank = 7, file = 0;
    int kings[2] = {0, 0};
    // Any fault breaks out with p still on the offending character, which is not a blank, so the
    // check after the loop refuses the text.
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
            // The letter's index encodes both values: 'n' is 7, so side 7 / 6 = 1 and kind 7 % 6 =
            // 1 above PAWN, a knight.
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
    while (ok && *p == ' ')
        ++p;
    if (ok && (*p == 'w' || *p == 'b') && (p[1] == ' ' || p[1] == '\0')) {
        Board.sideToMove = static_cast<std::uint16_t>(*p == 'b' ? BLACK : WHITE);
        ++p;
    } else {
        ok = false;
    }
    while (ok && *p == ' ')
        ++p;
    int rights = 0;
    if (ok && *p == '-') {
        ++p;
    } else if (ok) {
        for (; *p && *p != ' '; ++p) {
            const int right = CastlingLetterRight(*p);
            if (right < 0) {
                ok = false;
                break;
            }
            rights |= 1 << right;
        }
    }
    // Rights need the king and the rook at home: castling moves the men from
    // there without looking.
    for (int i = 0; i < 4; ++i) {
        const int side = i / 2;
        // Tested only after all letters are read, since a Chess960 letter may move the homes. A
        // right that fails is dropped without refusing the text.
        if (Board.rookHome[i] < 0 ||
            !(Board.pieces[side][KING] & SquareBit[Board.kingHome[side]]) ||
            !(Board.pieces[side][ROOK] & SquareBit[Board.rookHome[i]]))
            rights &= ~(1 << i);
    }
    Board.castleRights = static_cast<std::uint16_t>(rights);
    while (ok && *p == ' ')
        ++p;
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
        // The rank test must stay first: it guarantees that pawnSq and behind are on the board
        // before they index SquareBit. For e3 = 20 with Black to move, the pawn is looked for on
        // 28 (e4) and the square behind is 12 (e2).
        if (RankOf(ep) == (side == WHITE ? 5 : 2) &&
            (Board.pieces[1 - side][PAWN] & SquareBit[pawnSq]) &&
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

bool FrontBoardFen(char* out, int size) {
    // The room is checked once, so later writes need no bounds test: 64 squares and 7 slashes, 3
    // for the side with its blanks, 4 rights, a blank, 2 for en passant and the terminator make
    // 82.
    if (out == nullptr || size < FEN_FIELDS_ROOM) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return false;
    }
    const char* const whiteLetters = " PNBRQK";
    const char* const blackLetters = " pnbrqk";
    int n = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = 8 * rank + file;
            const int kind = PieceOn[sq];
            if (kind < PAWN || kind > KING) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a man or the end of the rank closes it, so it
            // never spans two ranks and its digit is at most 8.
            if (empty > 0) out[n++] = static_cast<char>('0' + empty);
            empty = 0;
            out[n++] = SideOn(sq) == BLACK ? blackLetters[kind] : whiteLetters[kind];
        }
        if (empty > 0) out[n++] = static_cast<char>('0' + empty);
        if (rank > 0) out[n++] = '/';
    }
    out[n++] = ' ';
    out[n++] = Board.sideToMove == BLACK ? 'b' : 'w';
    out[n++] = ' ';
    const char rightLetters[4] = {'K', 'Q', 'k', 'q'};
    const int before = n;
    for (int i = 0; i < 4; ++i) {
        if (!(Board.castleRights & (1 << i))) continue;
        // A rook home of 7 becomes 'H' for White, 63 becomes 'h' for Black, letters
        // CastlingLetterRight reads back in Chess960.
        if (Board.chess960 && Board.rookHome[i] >= 0)
            out[n++] = static_cast<char>((i < 2 ? 'A' : 'a') + FileOf(Board.rookHome[i]));
        else
            out[n++] = rightLetters[i];
    }
    if (n == before) out[n++] = '-';
    out[n++] = ' ';
    if (Board.epSquare >= 0 && Board.epSquare < 64) {
        out[n++] = static_cast<char>('a' + FileOf(Board.epSquare));
        out[n++] = static_cast<char>('1' + RankOf(Board.epSquare));
    } else {
        out[n++] = '-';
    }
    out[n] = '\0';
    return true;
}

} // namespace frontend

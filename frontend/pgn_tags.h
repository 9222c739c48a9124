// What a PGN load reads besides the moves (header values, other tags, the
// game's opening comment), kept for the next save. A unit of its own below
// the board, because a new game (ResetFrontBoard) forgets it.
#pragma once

namespace frontend {

// Header values read by LoadPgn, null for none; heap texts owned here.
struct PgnTags {
    char* event;
    char* site;
    char* date;
    char* round;
    char* white;
    char* black;
    char* result;
    char* whiteElo;
    char* blackElo;
};

extern PgnTags LoadedTags;
// Complete header lines ("[Name \"value\"]\n") of every other tag read, in
// the order read; null for none.
extern char* OtherTagsText;
// Comments read before the first move; null for none.
extern char* GameComment;

// Number of PgnTags entries, and the slot of each by its index in the order
// above.
constexpr int PGN_TAG_ENTRIES = 9;
char** TagEntry(int tag);

// Forgets every stored tag and the game comment (ResetFrontBoard calls it).
void ClearPgnTags();

} // namespace frontend

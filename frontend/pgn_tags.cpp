/*
 * Stores the texts kept from a PGN load and frees them together, reaching the header values by
 * index.
 */
#include "frontend/pgn_tags.h"

#include <cstdlib>

namespace frontend {

PgnTags LoadedTags{};
char* OtherTagsText = nullptr;
char* GameComment = nullptr;

char** TagEntry(int tag) {
    // Only the array is local: the returned pointer addresses a LoadedTags field, so it stays
    // valid after the call.
    char** entries[PGN_TAG_ENTRIES] = {
        &LoadedTags.event,  &LoadedTags.site,     &LoadedTags.date,
        &LoadedTags.round,  &LoadedTags.white,    &LoadedTags.black,
        &LoadedTags.result, &LoadedTags.whiteElo, &LoadedTags.blackElo};
    return entries[tag];
}

void ClearPgnTags() {
    for (int tag = 0; tag < PGN_TAG_ENTRIES; ++tag) {
        char** entry = TagEntry(tag);
        // free accepts null, so unset entries need no check, and nulling each one makes a repeated
        // clear harmless.
        std::free(*entry);
        *entry = nullptr;
    }
    std::free(OtherTagsText);
    OtherTagsText = nullptr;
    std::free(GameComment);
    GameComment = nullptr;
}

} // namespace frontend

/*
 * Turns console commands for engine settings into text for the adapter. The handlers write nothing
 * to the channel themselves: the command travels back in the returned LineResult, and the caller
 * sends it. Confirmations are printed at once, before the adapter has seen the command, so they
 * show the front end's view and not an engine reply. Hash, null-move and thinking-output settings
 * are also kept in front-end state (FrontFlags, ThinkingShown), which has to change together with
 * the text sent.
 */
#include "frontend/engine_settings.h"

#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/text.h"

namespace frontend {

namespace {

struct BookChoice {
    const char* word;
    const char* sends;
    const char* prints;
};

// Searched in order, and the first matching word wins. "prefer" is a synonym of "on": both send
// and print the same.
const BookChoice BOOK_CHOICES[] = {
    {"on", "book on", "book now on."},          {"prefer", "book on", "book now on."},
    {"off", "book off", "book now off."},       {"best", "book best", "book now best."},
    {"worst", "book worst", "book now worst."}, {"random", "book random", "book now random."},
};

// Each blank-separated word of the text names something that exists: "book
// add" takes several files or directories.
bool EveryWordExists(const char* text) {
    char word[BUF_SIZE];
    int words = 0;
    for (const char* p = text; *p != '\0';) {
        while (*p == ' ' || *p == '\t')
            ++p;
        int length = 0;
        // Stopping at BUF_SIZE - 1 leaves room for the terminating zero; a longer word is tested
        // in pieces.
        while (p[length] != '\0' && p[length] != ' ' && p[length] != '\t' && length < BUF_SIZE - 1)
            ++length;
        // Only trailing blanks were left.
        if (length == 0) break;
        std::snprintf(word, sizeof word, "%.*s", length, p);
        if (access(word, F_OK) != 0) return false;
        ++words;
        p += length;
    }
    // Text without a word names no file, so it must not pass merely because no test failed.
    return words > 0;
}

// Any argument other than "on" or "off" leaves the bit alone and sets no command, so the print
// below then just reports the current state.
LineResult Switch(const ConsoleLine& line, std::uint32_t bit, const char* onText,
                  const char* offText, const char* label) {
    LineResult result;
    if (WordMatches(line.arg, "off")) {
        FrontFlags &= ~bit;
        SetSend(result, offText);
    } else if (WordMatches(line.arg, "on")) {
        FrontFlags |= bit;
        SetSend(result, onText);
    }
    std::printf("%s %s\n", label, FlagSet(bit) ? "on" : "off");
    return result;
}

} // namespace

LineResult CmdBook(const ConsoleLine& line) {
    LineResult result;
    if (WordMatches(line.arg, "add")) {
        // The whole text is tried as one path first, so an existing "my games.pgn" passes although
        // "my" alone may not exist.
        if (line.arg2[0] != '\0' && (access(line.arg2, F_OK) == 0 || EveryWordExists(line.arg2))) {
            std::snprintf(result.send, sizeof result.send, "book add %s", line.arg2);
        } else {
            SetSend(result, "book ");
            std::printf("The syntax to add a new book is:\n\n\tbook add file.pgn\n");
        }
        return result;
    }
    for (const BookChoice& choice : BOOK_CHOICES) {
        if (WordMatches(line.arg, choice.word)) {
            SetSend(result, choice.sends);
            std::printf("%s\n", choice.prints);
            return result;
        }
    }
    std::printf("Incorrect book option\n");
    return result;
}

LineResult CmdBk(const ConsoleLine&) {
    return Sends("bk");
}

LineResult CmdHash(const ConsoleLine& line) {
    return Switch(line, HashEnabled, "hashon", "hashoff", "Hashing");
}

LineResult CmdNull(const ConsoleLine& line) {
    return Switch(line, NullMoveEnabled, "nullon", "nulloff", "Null moves");
}

LineResult CmdMemory(const ConsoleLine& line) {
    LineResult result;
    if (line.arg[0] == '\0') {
        SetSend(result, "memory");
        result.replyExpected = true;
        return result;
    }
    long checked = 0;
    // The range is enforced only while CheckArguments() holds; "checked" serves this test alone,
    // and the value sent is read again below.
    if (CheckArguments() &&
        !WholeNumber(line.arg, MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES, &checked)) {
        char form[96];
        std::snprintf(form, sizeof form, "memory N: N MB, %d to %d, what the engine can allocate",
                      MEMORY_MIN_MEGABYTES, MEMORY_MAX_MEGABYTES);
        BadArgument(line, "hash size", form);
        return result;
    }
    bool found = false;
    const int megabytes = IntegerValue(line.arg, &found);
    // One message carries two commands: for 64 the adapter gets "memory 64", then a bare "memory"
    // that asks for the size.
    if (found) std::snprintf(result.send, sizeof result.send, "memory %d\nmemory", megabytes);
    return result;
}

// "strength off", or a rating in Elo that the adapter holds to the range the
// engine offers and confirms.
LineResult CmdStrength(const ConsoleLine& line) {
    if (WordMatches(line.arg, "off")) return Sends("strength off");
    long rating = 0;
    // Nothing may follow the rating: "1500" passes, while "1500 x", "0" and "100000" are refused
    // and send nothing.
    if (!WholeNumber(line.arg, 1, 99999, &rating) || *SkipWhiteSpace(SkipWord(line.arg)) != '\0') {
        std::printf("Invalid strength: give a rating in Elo, or off\n");
        return LineResult{};
    }
    LineResult result;
    std::snprintf(result.send, sizeof result.send, "strength %ld", rating);
    return result;
}

LineResult CmdPost(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    result.replyExpected = true;
    ThinkingShown = true;
    return result;
}

LineResult CmdNopost(const ConsoleLine& line) {
    ThinkingShown = false;
    return SendsLine(line);
}

} // namespace frontend

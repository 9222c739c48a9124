// Names for value-parameterised tests whose cases are bare texts.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

// The text as a test name (letters, digits and underscores only): signs are
// spelt out, any other character becomes an underscore, and the empty text
// is "Empty". Distinct texts of one suite must give distinct names.
inline std::string param_name_from_text(const char* text) {
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch))
            name += static_cast<char>(ch);
        else if (ch == '-')
            name += "Minus";
        else if (ch == '+')
            name += "Plus";
        else
            name += '_';
    }
    return name.empty() ? "Empty" : name;
}

} // namespace test_support

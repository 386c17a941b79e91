#pragma once

#include <string>

// True when the text is non-empty and every character is a decimal digit.
bool str_is_digits(const std::string& text);

// The characters of the text from `pos` on, at most `count` of them (std::string::npos means
// up to the end). The copy stops early at an embedded NUL byte. `pos` must not exceed the
// text's length.
std::string str_substr(const std::string& text, std::string::size_type pos,
                       std::string::size_type count);

// A deliberately plain formatter of the array text, one formatted write per
// byte, against which the fast writer and the command are checked.
#ifndef HEXLOOM_TESTS_REFERENCE_H
#define HEXLOOM_TESTS_REFERENCE_H

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

inline std::string reference_array(const std::string &src)
{
    std::string s = "\t unsigned char bin_data[] = {";
    for (std::size_t i = 0; i < src.size(); i++) {
        if (i % 6 == 0) {
            s += "\r\n\t\t";
        }
        char item[16];
        std::snprintf(item, sizeof item, "'\\x%02x', ", static_cast<unsigned char>(src[i]));
        s += item;
    }
    return s + "\n\t};\n";
}

// The size of the array text for n source bytes: 35 + 8n + 4*ceil(n/6).
inline std::uint64_t array_size(std::uint64_t n)
{
    return 35 + 8 * n + 4 * ((n + 5) / 6);
}

inline std::string random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(gen() & 0xff);
    }
    return s;
}

// Shows bytes as C would spell them, so that a failure shows CR, TAB and
// binary data plainly; long texts are cut in the middle.
inline std::string escaped(const std::string &s, std::size_t keep = 600)
{
    std::string out;
    auto add = [&out](unsigned char c) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
    };
    if (s.size() <= keep) {
        for (unsigned char c : s) {
            add(c);
        }
    } else {
        for (std::size_t i = 0; i < keep / 2; i++) {
            add(static_cast<unsigned char>(s[i]));
        }
        out += "\"...(" + std::to_string(s.size() - keep) + " bytes)...\"";
        for (std::size_t i = s.size() - keep / 2; i < s.size(); i++) {
            add(static_cast<unsigned char>(s[i]));
        }
    }
    return "\"" + out + "\"";
}

#endif

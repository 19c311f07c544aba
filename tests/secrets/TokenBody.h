#pragma once

#include <QString>

namespace tolvan::test {

// A random-looking alphanumeric body of n characters, the same every run;
// another seed gives another body.
inline QString body(int n, int seed = 7)
{
    static const QString alphabet = "AbCdEfGhJkMnPqRsTuVwXyZ23456789aBcDeFgHjKmNpQrStUvWxYz";
    QString out;
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        out += alphabet[int((state >> 16) % unsigned(alphabet.size()))];
    }
    return out;
}

} // namespace tolvan::test

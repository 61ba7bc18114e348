#pragma once
// The output of a shell command line (stdout only), with the trailing
// newlines and spaces cut: for the sound server's command-line clients.

#include <array>
#include <cstdio>
#include <string>

namespace korvelo::test {

inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), static_cast<int>(buf.size()), p))
            out += buf.data();
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace korvelo::test

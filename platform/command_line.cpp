#include "platform/command_line.h"

#include <windows.h>

namespace tessaly {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program path: everything up to the first blank outside quotes; quotes are
// removed and nothing is escaped.
size_t read_program_name(std::wstring_view line, std::wstring& out) {
    bool quoted = false;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'"') {
            quoted = !quoted;
        } else if (is_blank(c) && !quoted) {
            break;
        } else {
            out += c;
        }
    }
    return i;
}

// How the backslashes before a quote and the quote itself are read.
enum class QuoteRule {
    Standard,         // 2n backslashes: n, and the quote acts; 2n+1: n and a literal quote
    NeverInArgument,  // ceil(k/2) backslashes, and the quote always acts
};

std::vector<std::wstring> split_arguments(std::wstring_view line, QuoteRule rule) {
    std::vector<std::wstring> args;
    if (line.empty()) return args;

    std::wstring current;
    size_t i = read_program_name(line, current);
    args.push_back(std::move(current));
    current.clear();

    bool in_arg = false;
    bool quoted = false;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (is_blank(c) && !quoted) {
            if (in_arg) args.push_back(std::move(current));
            current.clear();
            in_arg = false;
            ++i;
            continue;
        }
        in_arg = true;
        if (c == L'\\') {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == L'"') {
                if (rule == QuoteRule::NeverInArgument) {
                    current.append((backslashes + 1) / 2, L'\\');
                    continue;  // the quote acts on the next round
                }
                current.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    current += L'"';
                    ++i;
                }
            } else {
                current.append(backslashes, L'\\');
            }
        } else if (c == L'"') {
            // Inside quotes, a doubled quote is one literal quote (standard rule only).
            if (rule == QuoteRule::Standard && quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                current += L'"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current += c;
            ++i;
        }
    }
    if (in_arg) args.push_back(std::move(current));
    return args;
}

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
    return split_arguments(line, QuoteRule::Standard);
}

std::vector<std::wstring> read_own_command_line(std::wstring_view line) {
    return split_arguments(line, QuoteRule::NeverInArgument);
}

std::wstring quote_argument(std::wstring_view argument) {
    const bool needs_quotes =
        argument.empty() || argument.find_first_of(L" \t") != std::wstring_view::npos;
    std::wstring out;
    if (needs_quotes) out += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            if (c == L'"') out.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        out += c;
    }
    // Backslashes before the closing quote are doubled so that it still closes.
    if (needs_quotes) {
        out.append(backslashes, L'\\');
        out += L'"';
    }
    return out;
}

std::wstring make_command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
    // The program path cannot hold a quote, so quoting it plainly is always right.
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        line += quote_argument(argument);
    }
    return line;
}

std::vector<std::wstring> process_arguments() { return read_own_command_line(GetCommandLineW()); }

}  // namespace tessaly

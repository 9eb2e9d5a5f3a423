#pragma once
// Command lines as Windows programs read and write them.
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Splits a command line by the rules of the Microsoft C runtime: white space
// separates arguments, double quotes group, backslashes escape only before a
// quote. The first argument (the program path) follows the simpler rule of the
// loader: it ends at the first blank outside quotes, and backslashes are literal.
std::vector<std::wstring> split_command_line(std::wstring_view line);

// One argument quoted so that split_command_line gives it back unchanged.
std::wstring quote_argument(std::wstring_view argument);

// The program path and the arguments joined into one command line.
std::wstring make_command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

// Splits a command line the way this program reads its own: like
// split_command_line, except that a double quote is never part of an argument,
// since no path or option of ours can hold one. Every quote opens or closes a
// quoted part, and the backslashes before it are halved, rounding up: what
// quote_argument writes reads back unchanged, and a folder written as
// "C:\Games\Box\" (as people and package managers write it) stays one argument
// that ends in a backslash, with the arguments after it read as arguments.
std::vector<std::wstring> read_own_command_line(std::wstring_view line);

// The arguments of the running process, read from its command line by read_own_command_line.
std::vector<std::wstring> process_arguments();

}  // namespace tessaly

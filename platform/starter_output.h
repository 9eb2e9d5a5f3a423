#pragma once
// Text for whoever started the program: a GUI program has no console of its
// own, so its text goes to the standard output it was given, else to the
// console of the program that started it, else into a small window.
#include <string_view>

namespace tessaly {

// Writes the UTF-8 text to standard output when that is a pipe or a file (or
// an inherited console), else to the parent process's console; false when
// there is neither.
bool write_to_starter(std::string_view text);

// Shows the text in a message box with the title, for a program started
// without any console or redirected output; returns once it is closed.
void show_text_window(std::wstring_view title, std::wstring_view text);

}  // namespace tessaly

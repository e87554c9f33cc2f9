// Command lines for `tresk debug`: from a terminal with line editing and
// history (libedit), from a pipe or file as plain lines without a prompt.
#pragma once

#include <optional>
#include <string>

struct editline;
struct history;

namespace tresk {

class LineReader {
 public:
  LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line without its line break; nothing at the end of the input.
  std::optional<std::string> ReadLine();

 private:
  editline* FEdit = nullptr;  // nil when standard input is no terminal
  history* FHistory = nullptr;
};

}  // namespace tresk

/*
 * Reads debugger command lines through libedit when standard input and output are both terminals,
 * and otherwise with std::getline without a prompt. A null FEdit selects the plain path.
 */
#include "line_reader.h"

#include <histedit.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace tresk {

namespace {

constexpr int kHistorySize = 500;

char* Prompt(EditLine*) {
  static char prompt[] = "(tresk) ";
  return prompt;
}

}  // namespace

LineReader::LineReader() {
  // If either stream is redirected, FEdit stays null and ReadLine reads plain lines.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  FEdit = el_init("tresk", stdin, stdout, stderr);
  // If el_init fails, FHistory also stays null, and the plain path is used.
  if (!FEdit) return;
  FHistory = history_init();
  HistEvent event;
  history(FHistory, &event, H_SETSIZE, kHistorySize);
  // Consecutive identical lines are stored in the history only once.
  history(FHistory, &event, H_SETUNIQUE, 1);
  el_set(FEdit, EL_EDITOR, "emacs");
  el_set(FEdit, EL_PROMPT, &Prompt);
  el_set(FEdit, EL_HIST, history, FHistory);
  el_source(FEdit, nullptr);  // the user's ~/.editrc
}

LineReader::~LineReader() {
  if (FEdit) el_end(FEdit);
  if (FHistory) history_end(FHistory);
}

std::optional<std::string> LineReader::ReadLine() {
  if (!FEdit) {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    // Drops the carriage return of CRLF input.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // Flushes so that pending output appears before the prompt.
  std::cout.flush();
  int count = 0;
  const char* text = el_gets(FEdit, &count);
  // At end of input (Ctrl+D), a newline is printed so the shell's prompt starts on a fresh line.
  if (!text || count <= 0) {
    std::cout << '\n';
    return std::nullopt;
  }
  std::string line(text, static_cast<size_t>(count));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Empty lines are not entered into the history.
  if (!line.empty()) {
    HistEvent event;
    history(FHistory, &event, H_ENTER, line.c_str());
  }
  return line;
}

}  // namespace tresk

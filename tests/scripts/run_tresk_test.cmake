# Runs SCRIPT through `tresk run` with INPUT as standard input and checks it
# against EXPECTED, the file the script driver's output must equal: standard
# output must be its message lines. When it ends in an error line
# ("error: MESSAGE (line L, position P)"), tresk must exit 1 and report the
# error on standard error, otherwise exit 0 and print nothing there. The
# report is checked three ways:
# - with --no-source-info it is "error: MESSAGE";
# - with source information it is "SCRIPT:L+1:P: error: MESSAGE", the source
#   line and a caret line as long as P (P counts characters as long as the
#   line is ASCII up to the place, as in these scripts), then for a run-time
#   error the script call stack in TRACEBACK, with {SCRIPT} for SCRIPT;
#   messages that the script itself shows from caught errors carry their
#   source suffix then ("Source: <file> [line: L, pos: P]", naming the
#   script by its file name), which the script driver does not add: it is
#   removed from standard output before the comparison, and only as it
#   must read;
# - the same with the script on standard input, named <stdin>, unless the
#   script reads standard input itself.
file(READ ${EXPECTED} expected)
string(REPLACE "\r\n" "\n" expected "${expected}")
set(expected_status 0)
set(message "")
if(expected MATCHES "(^|\n)error: ([^\n]*)\n$")
  set(message "${CMAKE_MATCH_2}")
  set(line -1)
  set(position -1)
  if(message MATCHES " \\(line ([0-9]+), position ([0-9]+)\\)$")
    set(line ${CMAKE_MATCH_1})
    set(position ${CMAKE_MATCH_2})
    string(REGEX REPLACE " \\(line [0-9]+, position [0-9]+\\)$" "" message "${message}")
  endif()
  string(REGEX REPLACE "(^|\n)error: [^\n]*\n$" "\\1" expected "${expected}")
  set(expected_status 1)
endif()

# The source line L (0-based) of the script, without its line break.
function(source_line index result)
  file(READ ${SCRIPT} rest)
  string(REPLACE "\r\n" "\n" rest "${rest}")
  while(index GREATER 0)
    string(FIND "${rest}" "\n" at)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    math(EXPR index "${index} - 1")
  endwhile()
  string(FIND "${rest}" "\n" at)
  string(SUBSTRING "${rest}" 0 ${at} text)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Runs tresk with the given arguments and checks it against the expectation;
# NAME is how the report names the script, or empty for --no-source-info.
function(check_tresk name input)
  execute_process(COMMAND ${TRESK} run ${ARGN}
                  INPUT_FILE ${input}
                  OUTPUT_VARIABLE actual
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  set(expected_errors "")
  if(expected_status EQUAL 1)
    if(name STREQUAL "")
      set(expected_errors "error: ${message}\n")
    elseif(line LESS 0)
      set(expected_errors "${name}: error: ${message}\n")
    else()
      math(EXPR shown_line "${line} + 1")
      source_line(${line} text)
      # Tabs before the place are repeated so that the caret lines up.
      math(EXPR width "${position} - 1")
      string(SUBSTRING "${text}" 0 ${width} caret)
      string(REGEX REPLACE "[^\t]" " " caret "${caret}")
      string(LENGTH "${caret}" length)
      while(length LESS width)
        string(APPEND caret " ")
        math(EXPR length "${length} + 1")
      endwhile()
      set(expected_errors "${name}:${shown_line}:${position}: error: ${message}\n${text}\n${caret}^\n")
      if(NOT TRACEBACK STREQUAL "")
        file(READ ${TRACEBACK} frames)
        string(REPLACE "{SCRIPT}" "${name}" frames "${frames}")
        string(APPEND expected_errors "${frames}")
      endif()
    endif()
  endif()
  if(NOT name STREQUAL "")
    set(label "<stdin>")
    if(NOT name STREQUAL "<stdin>")
      get_filename_component(label ${SCRIPT} NAME)
    endif()
    string(REPLACE "." "\\." label "${label}")
    string(REGEX REPLACE "\r?\nSource: ${label} \\[line: [0-9]+, pos: [0-9]+\\]" "" actual
                         "${actual}")
  endif()
  set(run "tresk run ${ARGN}")
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${run} exited with ${status}, expected ${expected_status}:\n${errors}")
  endif()
  if(NOT errors STREQUAL expected_errors)
    message(FATAL_ERROR "${run}, standard error:\n${errors}\nexpected:\n${expected_errors}")
  endif()
  if(NOT actual STREQUAL expected)
    file(WRITE ${ACTUAL} "${actual}")
    file(WRITE ${ACTUAL}.expected "${expected}")
    execute_process(COMMAND diff -u ${ACTUAL}.expected ${ACTUAL} OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "${run}, output differs:\n${difference}")
  endif()
endfunction()

check_tresk("" ${INPUT} ${SCRIPT} --no-source-info)
check_tresk(${SCRIPT} ${INPUT} ${SCRIPT})
if(INPUT STREQUAL "/dev/null")
  get_filename_component(extension ${SCRIPT} LAST_EXT)
  set(language pascal)
  if(extension STREQUAL ".vb")
    set(language nativevb)
  elseif(extension STREQUAL ".js")
    set(language jscript)
  elseif(extension STREQUAL ".vbs")
    set(language vbscript)
  endif()
  check_tresk("<stdin>" ${SCRIPT} - --lang ${language})
endif()

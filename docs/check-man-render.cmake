# Fails when the man page does not render as written: the words of the rendered page, in order,
# must be the words of its source. A macro line that runs its arguments together (".BR v ).
# One line" sets "v).Onelineonstandard..." in one word) or an escape that swallows a word shows
# as the first word where the two part. A word is a run of letters and digits; everything else
# (punctuation, dashes, quotes, fonts, line breaks) only separates words.
#   cmake -DMANDOC=<mandoc> -DPAGE=<build/docs/brox.1> -P check-man-render.cmake
execute_process(COMMAND ${MANDOC} -T utf8 -O width=1000 ${PAGE}
  OUTPUT_VARIABLE rendered RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${PAGE} (${status}): ${errors}")
endif()
# The terminal's bold and underline are a character, a backspace and the character again.
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" rendered "${rendered}")
# The first and the last line are the page's header and footer, made from .TH.
# (string(REGEX REPLACE) anchors "^" again after each match, so FIND cuts them instead.)
string(STRIP "${rendered}" rendered)
string(FIND "${rendered}" "\n" first_end)
string(FIND "${rendered}" "\n" last_start REVERSE)
math(EXPR body_length "${last_start} - ${first_end}")
string(SUBSTRING "${rendered}" ${first_end} ${body_length} rendered)

file(READ ${PAGE} source)
set(source "\n${source}")
string(REGEX REPLACE "\n\\.TH[^\n]*" "" source "${source}")
# The macro that starts a line (".BR", ".TP") is no word of the page; its arguments are.
string(REGEX REPLACE "\n\\.[A-Za-z]+" "\n" source "${source}")
# Escapes: a change of font is nothing; a named character, such as \(dq, is one character.
string(REGEX REPLACE "\\\\f[BIRP]" "" source "${source}")
string(REGEX REPLACE "\\\\\\([a-z][a-z]" " " source "${source}")
string(REGEX REPLACE "\\\\-" "-" source "${source}")

string(REGEX MATCHALL "[A-Za-z0-9]+" source_words "${source}")
string(REGEX MATCHALL "[A-Za-z0-9]+" rendered_words "${rendered}")
if(source_words STREQUAL rendered_words)
  return()
endif()
list(LENGTH source_words source_count)
list(LENGTH rendered_words rendered_count)
if(source_count LESS rendered_count)
  set(count ${source_count})
else()
  set(count ${rendered_count})
endif()

# The words around index `at` of `words`, for the message.
function(words_around words at out)
  list(LENGTH ${words} length)
  math(EXPR first "${at} - 6")
  if(first LESS 0)
    set(first 0)
  endif()
  math(EXPR last "${at} + 6")
  if(last GREATER_EQUAL length)
    math(EXPR last "${length} - 1")
  endif()
  set(text "")
  foreach(i RANGE ${first} ${last})
    list(GET ${words} ${i} word)
    string(APPEND text " ${word}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET source_words ${i} written)
    list(GET rendered_words ${i} set)
    if(NOT written STREQUAL set)
      words_around(source_words ${i} source_context)
      words_around(rendered_words ${i} rendered_context)
      message(FATAL_ERROR "${PAGE} does not render as written: word ${i} is \"${written}\" in "
        "the source but \"${set}\" on the page\n  source:${source_context}\n  page:  "
        "${rendered_context}")
    endif()
  endforeach()
endif()
if(NOT source_count EQUAL rendered_count)
  message(FATAL_ERROR "${PAGE} does not render as written: ${source_count} words in the source, "
    "${rendered_count} on the page")
endif()

# cmake -DBROX=<brox> -DPAGE=<configured brox.1> -P check-man-version.cmake
# Fails unless the page's title line names a date and the version `brox --version` prints.
execute_process(COMMAND ${BROX} --version OUTPUT_VARIABLE printed RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT printed MATCHES "^brox [0-9]")
  message(FATAL_ERROR "brox --version exited ${status} and printed: '${printed}'")
endif()
string(REPLACE "." "\\." printed_pattern "${printed}")
file(STRINGS ${PAGE} title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH BROX 1 \"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\" \"${printed_pattern}\" ")
  message(FATAL_ERROR "the man page's title line does not name '${printed}' and a date: '${title}'")
endif()
